// The four entry points of the automation server library KelvoReport.ocx: the class factory,
// self-registration into the class registry, and the unload check.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "generate_report.h"
#include "kvauto.h"
#include "type_library.h"

using kelvo::automation::GenerateReport;
using kelvo::automation::GenerateReportTypeInfo;

namespace {

std::atomic<int> g_locks{0};        // LockServer(1) minus LockServer(0)
std::atomic<int> g_factoryRefs{0};  // references handed out on the class factory

// Declared ahead because kFactoryVtbl below names it before its body.
KvStatus FactoryQuery(KvClassFactory* self, const KvGuid* iid, void** out);
// The factory is one static object, so its count only feeds DllCanUnloadNow; reaching zero frees
// nothing.
uint32_t FactoryAddRef(KvClassFactory*) {
    return static_cast<uint32_t>(++g_factoryRefs);
}
uint32_t FactoryRelease(KvClassFactory*) {
    return static_cast<uint32_t>(--g_factoryRefs);
}

// One new object per request; no aggregation.
KvStatus FactoryCreate(KvClassFactory*, void* outer, const KvGuid* iid, void** out) {
    if (!out) return KV_E_POINTER;
    *out = nullptr;
    if (outer) return KV_E_CLASSNOAGGREGATION;
    // Any exception from construction or the query becomes KV_E_OUTOFMEMORY, with *out left null.
    try {
        auto* object = new GenerateReport();
        const KvStatus st = object->vtbl->QueryInterface(object, iid, out);
        // The caller keeps the reference QueryInterface returned; this Release gives up the one
        // used while creating the object.
        object->Release();
        return st;
    } catch (...) {
        return KV_E_OUTOFMEMORY;
    }
}

// A nonzero argument takes a lock and zero drops one; DllCanUnloadNow refuses while the count is
// not zero.
KvStatus FactoryLock(KvClassFactory*, int lock) {
    lock ? ++g_locks : --g_locks;
    return KV_S_OK;
}

// The entries follow the table's slot order: query, add reference, release, create, lock.
const KvClassFactoryVtbl kFactoryVtbl = {FactoryQuery, FactoryAddRef, FactoryRelease, FactoryCreate,
                                         FactoryLock};
KvClassFactory g_factory = {&kFactoryVtbl};

// Only the unknown and class-factory interfaces are answered, each time with the same static
// factory and a counted reference.
KvStatus FactoryQuery(KvClassFactory* self, const KvGuid* iid, void** out) {
    if (!out) return KV_E_POINTER;
    *out = nullptr;
    if (!kv_guid_equal(iid, &KV_IID_UNKNOWN) && !kv_guid_equal(iid, &KV_IID_CLASSFACTORY))
        return KV_E_NOINTERFACE;
    FactoryAddRef(self);
    *out = self;
    return KV_S_OK;
}

// This library's own file, resolved, as the registry entry must name it.
std::string OwnPath() {
    // dladdr on a function of this library finds the file it was loaded from; an empty result
    // makes both registration calls fail with KV_E_UNEXPECTED.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&FactoryCreate), &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    // When resolution fails, the loader's unresolved name is used instead.
    return ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
}

}  // namespace

extern "C" {

KV_EXPORT KvStatus DllGetClassObject(const KvGuid* clsid, const KvGuid* iid, void** out) {
    if (!out || !clsid) return KV_E_POINTER;
    *out = nullptr;
    // Only GenerateReport's class id is served; any other fails before the interface is asked for.
    if (!kv_guid_equal(clsid, &GenerateReportTypeInfo().clsid)) return KV_E_CLASSNOTREG;
    return FactoryQuery(&g_factory, iid, out);
}

KV_EXPORT KvStatus DllRegisterServer(void) {
    try {
        const KvTypeInfo& ti = GenerateReportTypeInfo();
        const std::string path = OwnPath();
        if (path.empty()) return KV_E_UNEXPECTED;
        // Each snprintf cuts its text to the field's size, and the version is "major.minor", so 1
        // and 0 give "1.0".
        KvClassEntry e{};
        std::snprintf(e.progId, sizeof e.progId, "%s", kelvo::automation::kProgId);
        kv_guid_format(&ti.clsid, e.clsid);
        std::snprintf(e.description, sizeof e.description, "%s",
                      kelvo::automation::kClassDescription);
        std::snprintf(e.server, sizeof e.server, "%s", path.c_str());
        std::snprintf(e.threadingModel, sizeof e.threadingModel, "Apartment");
        kv_guid_format(&ti.libid, e.typeLib);
        std::snprintf(e.typeLibVersion, sizeof e.typeLibVersion, "%u.%u", ti.major, ti.minor);
        return kv_registry_write(&e);
    } catch (...) {
        return KV_E_UNEXPECTED;
    }
}

// Removes the entry only when it names this very file: another copy's entry stays.
KV_EXPORT KvStatus DllUnregisterServer(void) {
    try {
        const std::string path = OwnPath();
        if (path.empty()) return KV_E_UNEXPECTED;
        const KvStatus st = kv_registry_remove(kelvo::automation::kProgId, path.c_str());
        // KV_S_FALSE from the removal reaches the caller as KV_S_OK; other failures pass through.
        return st == KV_S_FALSE ? KV_S_OK : st;
    } catch (...) {
        return KV_E_UNEXPECTED;
    }
}

KV_EXPORT KvStatus DllCanUnloadNow(void) {
    // Unloading is allowed only when no object is alive, no lock is held and no factory reference
    // is out.
    return GenerateReport::LiveObjects() == 0 && g_locks == 0 && g_factoryRefs == 0 ? KV_S_OK
                                                                                    : KV_S_FALSE;
}

}  // extern "C"
