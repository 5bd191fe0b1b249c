// A recording stand-in for the report generator's server library: any member name is
// accepted, and every registration, creation and call is appended as one line to the file
// named by $FAKE_REPORT_LOG. $FAKE_REPORT_REGISTER=fail makes DllRegisterServer fail, =noop
// makes it succeed without registering anything.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kv_object.h"

namespace {

// The file is opened and closed for each line, so every record is on disk before the next call.
// Without the variable nothing is logged.
void Log(const std::string& line) {
    const char* path = std::getenv("FAKE_REPORT_LOG");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string Text(const KvVariant& v) {
    kvauto::Variant t;
    // Values are logged as their text form; a value that cannot be converted logs as "?".
    if (KV_FAILED(kv_variant_change_type(t.raw(), &v, KV_VT_STR))) return "?";
    // Strings get "s:" and 32-bit integers "i:", so an integer variable logs like
    // "AddVariable(s:IDDOC,i:7,i:1)".
    return (v.vt == KV_VT_STR ? "s:" : v.vt == KV_VT_I4 ? "i:" : "") + t.toText();
}

struct Fake : KvDispatch {
    // Starts at 1 for the reference the factory hands out.
    uint32_t refs = 1;
    std::vector<std::string> names;
};

const KvDispatchVtbl kVtbl = {
    [](KvDispatch* self, const KvGuid*, void** out) -> KvStatus {
        // Any interface is answered with the object itself, and the reference is counted.
        static_cast<Fake*>(self)->refs++;
        *out = self;
        return KV_S_OK;
    },
    [](KvDispatch* self) -> uint32_t { return ++static_cast<Fake*>(self)->refs; },
    [](KvDispatch* self) -> uint32_t {
        auto* f = static_cast<Fake*>(self);
        const uint32_t left = --f->refs;
        // The last release logs "released" before deleting, so a test can see the object was
        // freed.
        if (!left) {
            Log("released");
            delete f;
        }
        return left;
    },
    [](KvDispatch*, const KvTypeInfo**) -> KvStatus { return KV_E_NOTIMPL; },
    [](KvDispatch* self, const char16_t* name, uint32_t length, int32_t* id) -> KvStatus {
        auto* f = static_cast<Fake*>(self);
        // Every lookup appends the name and returns its 1-based position, even for a repeated
        // name; the first name looked up gets id 1.
        f->names.push_back(kvauto::ToUtf8({name, length}));
        *id = static_cast<int32_t>(f->names.size());
        return KV_S_OK;
    },
    [](KvDispatch* self, int32_t id, uint16_t flags, KvVariant* args, uint32_t argCount, KvVariant*,
       KvErrorInfo*, uint32_t*) -> KvStatus {
        auto* f = static_cast<Fake*>(self);
        // The id maps back to its name; at() throws for an id never handed out.
        std::string line = f->names.at(static_cast<size_t>(id - 1));
        // A property put logs as "Name=value", for example "FileName=s:/dir/order.rpt"; any other
        // call logs as "Name(arg,arg)".
        if (flags & KV_DISPATCH_PROPERTYPUT) {
            line += "=" + Text(args[0]);
        } else {
            line += "(";
            for (uint32_t i = 0; i < argCount; ++i)
                line += (i ? "," : "") + Text(args[i]);
            line += ")";
        }
        Log(line);
        return KV_S_OK;
    },
};

KvStatus FactoryCreate(KvClassFactory*, void*, const KvGuid*, void** out) {
    // Each creation makes a new object holding one reference.
    auto* f = new Fake;
    f->vtbl = &kVtbl;
    *out = f;
    Log("created");
    return KV_S_OK;
}
// The factory's reference counts stay at 1, because g_factory is static and is never deleted.
const KvClassFactoryVtbl kFactoryVtbl = {
    [](KvClassFactory* self, const KvGuid*, void** out) -> KvStatus {
        *out = self;
        return KV_S_OK;
    },
    [](KvClassFactory*) -> uint32_t { return 1; },
    [](KvClassFactory*) -> uint32_t { return 1; },
    FactoryCreate,
    [](KvClassFactory*, int) -> KvStatus { return KV_S_OK; },
};
KvClassFactory g_factory = {&kFactoryVtbl};

}  // namespace

extern "C" {

// Every class id is answered with the same factory.
KV_EXPORT KvStatus DllGetClassObject(const KvGuid*, const KvGuid*, void** out) {
    *out = &g_factory;
    return KV_S_OK;
}

KV_EXPORT KvStatus DllRegisterServer(void) {
    const char* mode = std::getenv("FAKE_REPORT_REGISTER");
    Log(std::string("DllRegisterServer") + (mode ? " " + std::string(mode) : ""));
    // "fail" returns an error status, which registerServerLibrary turns into an exception.
    if (mode && std::strcmp(mode, "fail") == 0) return KV_E_UNEXPECTED;
    if (mode && std::strcmp(mode, "noop") == 0) return KV_S_OK;
    // dladdr on this library's own function finds its file; realpath makes the path absolute, with
    // the loaded name as the fallback.
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info);
    char resolved[PATH_MAX];
    KvClassEntry e{};
    std::snprintf(e.progId, sizeof e.progId, "KelvoReport.GenerateReport");
    std::snprintf(e.clsid, sizeof e.clsid, "{00000000-0000-0000-0000-000000000001}");
    std::snprintf(e.server, sizeof e.server, "%s",
                  ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname);
    // Maps the ProgID the printer creates to this library, so the printer's second creation
    // attempt finds it.
    return kv_registry_write(&e);
}

KV_EXPORT KvStatus DllUnregisterServer(void) {
    return KV_S_OK;
}

KV_EXPORT KvStatus DllCanUnloadNow(void) {
    // S_FALSE asks that the library never be unloaded.
    return KV_S_FALSE;
}

}  // extern "C"
