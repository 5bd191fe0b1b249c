/* A shared library without the registration entry point, for the client's tests. */
int no_entry_library_marker(void) { return 1; }
