// The file class registry, creation by ProgID through a server's class factory, server
// (un)registration, and the handle registry.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kv_internal.h"
#include "kvauto.h"

namespace fs = std::filesystem;
using namespace kvauto::detail;

namespace {

// The source name put into every error this file sets.
constexpr const char* kSource = "kvauto";

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable and an empty one read alike, as "".
    return v ? v : "";
}

// The user's folder: $XDG_CONFIG_HOME/kvauto/classes, else ~/.config/kvauto/classes.
std::string UserFolder() {
    std::string base = Env("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = Env("HOME");
        // With neither XDG_CONFIG_HOME nor HOME set, the user folder is empty and callers skip it.
        if (home.empty()) return {};
        base = home + "/.config";
    }
    return base + "/kvauto/classes";
}

// An installed copy of this library lives in <prefix>/lib/zentra; the classes its package
// ships are registered in <prefix>/share/kvauto/classes. Found from the library's own file, so
// a package unpacked into any root finds its own entries. Empty elsewhere (a build tree).
std::string PackageFolder() {
    Dl_info info{};
    // dladdr on this very function gives the file of the shared object that contains it.
    if (!::dladdr(reinterpret_cast<void*>(&PackageFolder), &info) || !info.dli_fname) return {};
    std::error_code ec;
    const fs::path lib = fs::absolute(info.dli_fname, ec).lexically_normal().parent_path();
    if (ec || lib.filename() != "zentra" || lib.parent_path().filename() != "lib") return {};
    // For example, "/opt/p/lib/zentra/<library>" gives lib "/opt/p/lib/zentra", and the result is
    // "/opt/p/share/kvauto/classes".
    return (lib.parent_path().parent_path() / "share" / "kvauto" / "classes").string();
}

// The search path, first folder first.
std::vector<std::string> SearchFolders() {
    // The order decides who wins: kv_registry_find takes the first folder holding a valid entry,
    // and kv_registry_list shows each ProgID only from the first such folder.
    std::vector<std::string> out;
    if (!Env("KVAUTO_REGISTRY").empty()) out.push_back(Env("KVAUTO_REGISTRY"));
    if (!UserFolder().empty()) out.push_back(UserFolder());
    out.push_back("/etc/kvauto/classes");
    if (const std::string own = PackageFolder(); !own.empty() && own != "/usr/share/kvauto/classes")
        out.push_back(own);
    out.push_back("/usr/share/kvauto/classes");
    return out;
}

std::string WriteFolder() {
    const std::string r = Env("KVAUTO_REGISTRY");
    // Writes go to KVAUTO_REGISTRY when set, else to the user folder; the /etc and /usr folders
    // are never written. When both are empty, callers fail with KV_E_REGISTRY.
    return r.empty() ? UserFolder() : r;
}

// A ProgID is a file name: letters, digits, '.', '_' and '-' only.
bool ValidProgId(const char* id) {
    // The length must leave room for the terminator in the fixed progId field. A leading '.' is
    // refused, and with only these characters allowed, "<ProgID>.ini" never holds a '/' and stays
    // inside its folder.
    if (!id || !*id || std::strlen(id) >= sizeof(KvClassEntry::progId) || id[0] == '.')
        return false;
    for (const char* p = id; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '.' && *p != '_' && *p != '-')
            return false;
    return true;
}

template <size_t N>
void Put(char (&field)[N], const std::string& value) {
    // snprintf cuts the value to N-1 bytes and always terminates the field.
    std::snprintf(field, N, "%s", value.c_str());
}

// Reads "key=value" lines of the [Class] section; false when the file cannot be read or has
// no ProgID and Server.
bool ReadEntry(const fs::path& file, KvClassEntry& e) {
    std::ifstream in(file);
    if (!in) return false;
    // Zeroed so that keys missing from the file read as empty fields.
    std::memset(&e, 0, sizeof e);
    std::string line;
    bool inClass = false;
    while (std::getline(in, line)) {
        // A trailing carriage return is dropped, so files with CRLF line ends read the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            inClass = line == "[Class]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inClass || eq == std::string::npos) continue;
        // Keys and values are not trimmed, so "ProgID = x" matches no key. A repeated key keeps
        // its last value, and unknown keys are ignored.
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "ProgID")
            Put(e.progId, value);
        else if (key == "CLSID")
            Put(e.clsid, value);
        else if (key == "Description")
            Put(e.description, value);
        else if (key == "Server")
            Put(e.server, value);
        else if (key == "ThreadingModel")
            Put(e.threadingModel, value);
        else if (key == "TypeLib")
            Put(e.typeLib, value);
        else if (key == "TypeLibVersion")
            Put(e.typeLibVersion, value);
    }
    // A package's entry names its server relative to the entry's own folder, so that the
    // entry stays true wherever the package's files are unpacked.
    if (e.server[0] && e.server[0] != '/')
        Put(e.server, (file.parent_path() / e.server).lexically_normal().string());
    // Records which file the entry came from, for error texts such as a bad CLSID.
    Put(e.file, file.string());
    return e.progId[0] && e.server[0];
}

// Same file on disk (device and inode), so a path spelled differently still matches.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // A file that cannot be stat'ed on either side never matches.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Loaded server libraries stay loaded for the life of the process: Qt-linked servers do not
// survive being unloaded and reloaded, and objects may outlive a caller's interest.
std::mutex& LibMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, void*>& Libraries() {
    static std::map<std::string, void*> libs;
    return libs;
}

void* LoadServer(const std::string& path, KvErrorInfo* err) {
    // The lock covers both the lookup and the insert, so two threads loading the same path store
    // one handle. The cache is keyed by the path string as given.
    std::lock_guard lock(LibMutex());
    auto it = Libraries().find(path);
    if (it != Libraries().end()) return it->second;
    // RTLD_NOW resolves every symbol at load, so a server with a missing symbol fails here rather
    // than at first call. RTLD_LOCAL keeps its symbols from resolving other libraries' references.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = ::dlerror();
        SetError(err, KV_E_LOADFAILED, kSource,
                 "Failed to load \"" + path + "\": " + (why ? why : "unknown reason"));
        return nullptr;
    }
    Libraries()[path] = h;
    return h;
}

}  // namespace

extern "C" {

KvStatus kv_registry_find(const char* progId, KvClassEntry* out) {
    if (!out) return KV_E_POINTER;
    try {
        // A name that fails validation is reported as not registered, the same as a missing file.
        if (!ValidProgId(progId)) return KV_E_CLASSNOTREG;
        for (const auto& folder : SearchFolders()) {
            const fs::path file = fs::path(folder) / (std::string(progId) + ".ini");
            std::error_code ec;
            if (fs::is_regular_file(file, ec) && ReadEntry(file, *out)) return KV_S_OK;
        }
        return KV_E_CLASSNOTREG;
    } catch (...) {
        return KV_E_REGISTRY;
    }
}

KvStatus kv_registry_write(const KvClassEntry* e) {
    if (!e) return KV_E_POINTER;
    try {
        if (!ValidProgId(e->progId) || !e->server[0]) return KV_E_INVALIDARG;
        const std::string folder = WriteFolder();
        if (folder.empty()) return KV_E_REGISTRY;
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return KV_E_REGISTRY;
        std::ostringstream text;
        text << "[Class]\nProgID=" << e->progId << "\nCLSID=" << e->clsid
             << "\nDescription=" << e->description << "\nServer=" << e->server
             << "\nThreadingModel=" << e->threadingModel << "\nTypeLib=" << e->typeLib
             << "\nTypeLibVersion=" << e->typeLibVersion << "\n";
        const fs::path target = fs::path(folder) / (std::string(e->progId) + ".ini");
        fs::path tmp = target;
        // The entry is written under a per-process temporary name and then renamed over the
        // target, so a reader sees either the old file or the complete new one.
        tmp += ".tmp" + std::to_string(::getpid());
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << text.str();
            out.flush();
            // A failed write removes the temporary file, so no partial entry is left beside the
            // target.
            if (!out) {
                fs::remove(tmp, ec);
                return KV_E_REGISTRY;
            }
        }
        fs::rename(tmp, target, ec);
        if (ec) {
            fs::remove(tmp, ec);
            return KV_E_REGISTRY;
        }
        return KV_S_OK;
    } catch (...) {
        return KV_E_REGISTRY;
    }
}

KvStatus kv_registry_remove(const char* progId, const char* serverPath) {
    try {
        if (!ValidProgId(progId) || !serverPath) return KV_E_INVALIDARG;
        const fs::path file = fs::path(WriteFolder()) / (std::string(progId) + ".ini");
        KvClassEntry e;
        // Only the write folder is touched. The entry is removed only when it names the same
        // server file as serverPath, so unregistering one server leaves another server's
        // registration of the same ProgID in place; anything else gives KV_S_FALSE.
        if (!ReadEntry(file, e)) return KV_S_FALSE;
        if (!SameFile(e.server, serverPath)) return KV_S_FALSE;
        std::error_code ec;
        fs::remove(file, ec);
        return ec ? KV_E_REGISTRY : KV_S_OK;
    } catch (...) {
        return KV_E_REGISTRY;
    }
}

KvStatus kv_registry_list(KvRegistryVisitor visit, void* context) {
    if (!visit) return KV_E_POINTER;
    try {
        std::set<std::string> seen;
        for (const auto& folder : SearchFolders()) {
            std::error_code ec;
            std::vector<fs::path> files;
            // A folder that cannot be opened sets ec and yields no entries, so missing folders are
            // skipped silently.
            for (const auto& de : fs::directory_iterator(folder, ec))
                if (de.path().extension() == ".ini") files.push_back(de.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                KvClassEntry e;
                // An entry whose file name differs from its ProgID is skipped, because
                // kv_registry_find would never reach it through "<ProgID>.ini".
                if (!ReadEntry(f, e) || f.stem() != e.progId || !seen.insert(e.progId).second)
                    continue;
                visit(&e, context);
            }
        }
        return KV_S_OK;
    } catch (...) {
        return KV_E_REGISTRY;
    }
}

size_t kv_registry_write_folder(char* out, size_t size) {
    try {
        const std::string f = WriteFolder();
        if (out && size) std::snprintf(out, size, "%s", f.c_str());
        // Answers the size needed including the terminator: "/h/.config/kvauto/classes" (25
        // characters) gives 26. A smaller buffer gets truncated text, so the caller can compare
        // and retry.
        return f.size() + 1;
    } catch (...) {
        return 0;
    }
}

KvStatus kv_create_object(const char* progId, KvDispatch** out, KvErrorInfo* err) {
    // The output is nulled first, so every failure path leaves it null.
    if (!out) return KV_E_POINTER;
    *out = nullptr;
    try {
        KvClassEntry e;
        const KvStatus found = kv_registry_find(progId, &e);
        if (KV_FAILED(found)) {
            SetError(err, found, kSource,
                     std::string("Class not registered: ") + (progId ? progId : "(null)"));
            return found;
        }
        KvGuid clsid;
        if (!kv_guid_parse(e.clsid, &clsid)) {
            SetError(err, KV_E_REGISTRY, kSource,
                     std::string("Bad CLSID in the registry entry ") + e.file);
            return KV_E_REGISTRY;
        }
        void* lib = LoadServer(e.server, err);
        // LoadServer has already filled err on failure.
        if (!lib) return KV_E_LOADFAILED;
        auto get = reinterpret_cast<KvDllGetClassObjectFn>(::dlsym(lib, "DllGetClassObject"));
        if (!get) {
            SetError(err, KV_E_LOADFAILED, kSource,
                     std::string("DllGetClassObject procedure not found in \"") + e.server + "\"");
            return KV_E_LOADFAILED;
        }
        KvClassFactory* factory = nullptr;
        KvStatus st = get(&clsid, &KV_IID_CLASSFACTORY, reinterpret_cast<void**>(&factory));
        // A success status with no factory is reported as KV_E_UNEXPECTED, so the caller never
        // gets a success with nothing created.
        if (KV_FAILED(st) || !factory) {
            SetError(err, KV_FAILED(st) ? st : KV_E_UNEXPECTED, kSource,
                     std::string("The server has no class ") + e.clsid + ": " + kv_status_text(st));
            return KV_FAILED(st) ? st : KV_E_UNEXPECTED;
        }
        st = factory->vtbl->CreateInstance(factory, nullptr, &KV_IID_DISPATCH,
                                           reinterpret_cast<void**>(out));
        // The factory is released whether or not CreateInstance succeeded; the object, when made,
        // holds its own reference in *out.
        factory->vtbl->Release(factory);
        if (KV_FAILED(st))
            SetError(err, st, kSource,
                     std::string("The class factory failed: ") + kv_status_text(st));
        return st;
    } catch (...) {
        SetError(err, KV_E_UNEXPECTED, kSource, "unexpected failure");
        return KV_E_UNEXPECTED;
    }
}

KvStatus kv_register_server(const char* path, int unregister, KvErrorInfo* err) {
    if (!path) return KV_E_POINTER;
    try {
        // Registration records the absolute path: relative names would break for other folders.
        std::error_code ec;
        const std::string abs = fs::absolute(path, ec).lexically_normal().string();
        // If the path cannot be made absolute, the name as given is loaded instead. The library
        // then stays cached, so a later create of a class in the same file, named by the same
        // path, reuses it.
        void* lib = LoadServer(ec ? path : abs, err);
        if (!lib) return KV_E_LOADFAILED;
        const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
        auto fn = reinterpret_cast<KvDllRegisterServerFn>(::dlsym(lib, name));
        if (!fn) {
            SetError(err, KV_E_LOADFAILED, kSource,
                     std::string(name) + " procedure not found in \"" + path + "\"");
            return KV_E_LOADFAILED;
        }
        const KvStatus st = fn();
        if (KV_FAILED(st))
            SetError(err, st, kSource,
                     std::string("Call to ") + name + " failed in \"" + path + "\"");
        return st;
    } catch (...) {
        SetError(err, KV_E_UNEXPECTED, kSource, "unexpected failure");
        return KV_E_UNEXPECTED;
    }
}

uint32_t kv_dispatch_addref(KvDispatch* d) {
    // A null pointer gives 0 here, and KV_E_POINTER from the functions below that return a status.
    return d ? d->vtbl->AddRef(d) : 0;
}
uint32_t kv_dispatch_release(KvDispatch* d) {
    return d ? d->vtbl->Release(d) : 0;
}
KvStatus kv_dispatch_get_id(KvDispatch* d, const char16_t* name, uint32_t length, int32_t* id) {
    return d ? d->vtbl->GetIDOfName(d, name, length, id) : KV_E_POINTER;
}
KvStatus kv_dispatch_invoke(KvDispatch* d, int32_t id, uint16_t flags, KvVariant* args,
                            uint32_t argCount, KvVariant* result, KvErrorInfo* err,
                            uint32_t* argErr) {
    return d ? d->vtbl->Invoke(d, id, flags, args, argCount, result, err, argErr) : KV_E_POINTER;
}
KvStatus kv_dispatch_type_info(KvDispatch* d, const KvTypeInfo** out) {
    return d ? d->vtbl->GetTypeInfo(d, out) : KV_E_POINTER;
}

}  // extern "C"

// ---- Handles ----
namespace {

// The kind tag lets kv_handle_get refuse a handle registered for the other source type.
struct HandleSlot {
    void* object;
    uint32_t kind;
};
std::mutex& HandleMutex() {
    static std::mutex m;
    return m;
}
std::map<int32_t, HandleSlot>& Handles() {
    static std::map<int32_t, HandleSlot> h;
    return h;
}
// Read and advanced only under HandleMutex.
int32_t g_nextHandle = 1;

}  // namespace

extern "C" {

// Handles count up and are not reused until the counter wraps, so a stale handle does not
// silently reach a newer object.
int32_t kv_handle_new(void* object, uint32_t kind) {
    try {
        std::lock_guard lock(HandleMutex());
        auto& h = Handles();
        // At most 1 << 20 (1,048,576) handles may be live at once; a null object or a full table
        // answers 0. Zero is never issued as a handle, because the counter starts at 1 and wraps
        // back to 1.
        if (!object || h.size() >= 1u << 20) return 0;
        for (;;) {
            const int32_t id = g_nextHandle;
            g_nextHandle = g_nextHandle == INT32_MAX ? 1 : g_nextHandle + 1;
            // After a wrap, ids still in use are skipped. The cap, far below INT32_MAX, guarantees
            // the loop finds a free id.
            if (h.emplace(id, HandleSlot{object, kind}).second) return id;
        }
    } catch (...) {
        return 0;
    }
}

void* kv_handle_get(int32_t handle, uint32_t kind) {
    std::lock_guard lock(HandleMutex());
    auto it = Handles().find(handle);
    // An unknown handle, or one of the wrong kind, gives null.
    return it != Handles().end() && it->second.kind == kind ? it->second.object : nullptr;
}

KvStatus kv_handle_free(int32_t handle) {
    std::lock_guard lock(HandleMutex());
    // KV_S_FALSE for an unknown or already freed handle, so freeing twice is reported rather than
    // treated as a failure.
    return Handles().erase(handle) ? KV_S_OK : KV_S_FALSE;
}

}  // extern "C"
