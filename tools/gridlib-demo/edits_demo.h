// The edits page of gridlib-demo (--edits).
#pragma once

// Runs the demo of the advanced edits; returns the exit code.
int runEditsDemo(int argc, char** argv);
