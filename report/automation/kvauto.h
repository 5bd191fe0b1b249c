/* kvauto: object automation by program identifier for this system. Late binding by member
 * name over a plain C ABI, a class factory per server library, self-registration into a file
 * registry, and a handle registry for objects handed across as 32-bit integers.
 *
 * Every export is extern "C" and never lets a C++ exception out. Strings and variants are
 * allocated and freed only through the layer, so a client and a server built with different
 * allocators (or languages) can exchange them. Texts are length-prefixed UTF-16 (char16_t).
 * The reference of the whole layer is docs/automation.md. */
#ifndef KVAUTO_H
#define KVAUTO_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KV_EXPORT __attribute__((visibility("default")))

/* ---- Status codes (negative = failure) ---- */
typedef int32_t KvStatus;
#define KV_S_OK ((KvStatus)0)
#define KV_S_FALSE ((KvStatus)1)
#define KV_E_NOTIMPL ((KvStatus)0x80004001)
#define KV_E_NOINTERFACE ((KvStatus)0x80004002)
#define KV_E_POINTER ((KvStatus)0x80004003)
#define KV_E_UNEXPECTED ((KvStatus)0x8000FFFF)
#define KV_E_OUTOFMEMORY ((KvStatus)0x8007000E)
#define KV_E_INVALIDARG ((KvStatus)0x80070057)
#define KV_E_MEMBERNOTFOUND ((KvStatus)0x80020003)
#define KV_E_TYPEMISMATCH ((KvStatus)0x80020005)
#define KV_E_UNKNOWNNAME ((KvStatus)0x80020006)
#define KV_E_EXCEPTION ((KvStatus)0x80020009)
#define KV_E_OVERFLOW ((KvStatus)0x8002000A)
#define KV_E_BADPARAMCOUNT ((KvStatus)0x8002000E)
#define KV_E_CLASSNOTREG ((KvStatus)0x80040154)
#define KV_E_CLASSNOAGGREGATION ((KvStatus)0x80040110)
#define KV_E_BUSY ((KvStatus)0x80010001)
#define KV_E_WRONGTHREAD ((KvStatus)0x8001010E)
#define KV_E_LOADFAILED ((KvStatus)0x8007007E)
#define KV_E_REGISTRY ((KvStatus)0x80040150)
#define KV_SUCCEEDED(s) ((KvStatus)(s) >= 0)
#define KV_FAILED(s) ((KvStatus)(s) < 0)

/* A short English description of a status code (static text, never null). */
KV_EXPORT const char* kv_status_text(KvStatus status);

/* ---- Strings: length-prefixed UTF-16 ----
 * A KvStr points at the first code unit; the 32-bit byte length sits just before it and a
 * zero code unit just after it. Null is the empty string. */
typedef char16_t* KvStr;
KV_EXPORT KvStr kv_str_alloc(const char16_t* units, uint32_t count);
/* From UTF-8 bytes; bytes that are not UTF-8 become lone surrogates U+DC80..U+DCFF, so any
 * file name survives the trip and kv_str_to_utf8 gives back the same bytes. */
KV_EXPORT KvStr kv_str_from_utf8(const char* bytes, size_t length);
KV_EXPORT void kv_str_free(KvStr s);
KV_EXPORT uint32_t kv_str_len(const KvStr s); /* code units */
/* UTF-8 form into a buffer allocated by the layer (free with kv_mem_free); lone surrogates
 * from kv_str_from_utf8 become their original bytes, other lone surrogates U+FFFD. */
KV_EXPORT char* kv_str_to_utf8(const KvStr s, size_t* length);
KV_EXPORT void kv_mem_free(void* p);

/* ---- Variants ---- */
typedef uint16_t KvVarType;
#define KV_VT_EMPTY 0
#define KV_VT_NULL 1
#define KV_VT_I2 2
#define KV_VT_I4 3
#define KV_VT_R8 5
#define KV_VT_DATE 7 /* days since 30.12.1899, the fraction is the time of day */
#define KV_VT_STR 8
#define KV_VT_DISPATCH 9
#define KV_VT_BOOL 11 /* -1 true, 0 false */
#define KV_VT_VARIANT 12
#define KV_VT_I8 20
#define KV_VT_BYREF 0x4000 /* with I4, STR or VARIANT: the value lives where ref points */

typedef struct KvDispatch KvDispatch;
typedef struct KvVariant {
    KvVarType vt;
    uint16_t reserved[3];
    union {
        int16_t i2;
        int32_t i4;
        int64_t i8;
        double r8;
        double date;
        int16_t boolVal;
        KvStr str;
        KvDispatch* disp;
        int32_t* refI4;
        KvStr* refStr;
        struct KvVariant* refVar;
    } u;
} KvVariant;

KV_EXPORT void kv_variant_init(KvVariant* v);
/* Frees an owned string, releases a dispatch reference, leaves KV_VT_EMPTY. */
KV_EXPORT KvStatus kv_variant_clear(KvVariant* v);
/* Deep copy (string duplicated, reference added); a by-reference source is copied by value. */
KV_EXPORT KvStatus kv_variant_copy(KvVariant* dst, const KvVariant* src);
/* The value of src as type vt in dst (cleared first): integers from numeric text, text from
 * numbers, Boolean from non-zero. KV_E_TYPEMISMATCH or KV_E_OVERFLOW when it cannot. */
KV_EXPORT KvStatus kv_variant_change_type(KvVariant* dst, const KvVariant* src, KvVarType vt);

/* ---- Error information ---- */
typedef struct KvErrorInfo {
    KvStatus code;
    KvStr source;
    KvStr description;
} KvErrorInfo;
KV_EXPORT void kv_errorinfo_clear(KvErrorInfo* e);

/* ---- GUIDs ---- */
typedef struct KvGuid {
    uint32_t d1;
    uint16_t d2, d3;
    uint8_t d4[8];
} KvGuid;
/* "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into 39 bytes; parse answers 0 on bad text. */
KV_EXPORT void kv_guid_format(const KvGuid* g, char out[39]);
KV_EXPORT int kv_guid_parse(const char* text, KvGuid* g);
KV_EXPORT int kv_guid_equal(const KvGuid* a, const KvGuid* b);
extern KV_EXPORT const KvGuid KV_IID_UNKNOWN;
extern KV_EXPORT const KvGuid KV_IID_DISPATCH;
extern KV_EXPORT const KvGuid KV_IID_CLASSFACTORY;

/* ---- Type information: static tables a server describes its interface with ---- */
#define KV_KIND_METHOD 1
#define KV_KIND_PROPERTY 2
#define KV_PARAM_BYREF 1
typedef struct KvParamInfo {
    const char* name; /* UTF-8 */
    KvVarType vt;     /* declared type; KV_VT_VARIANT takes anything */
    uint16_t flags;
    const char* typeName; /* an enumeration's name, or null */
} KvParamInfo;
typedef struct KvMemberInfo {
    int32_t dispid;
    const char* name; /* UTF-8 */
    uint16_t kind;
    KvVarType vt; /* a property's type, a method's result (KV_VT_EMPTY: none) */
    uint16_t paramCount;
    const KvParamInfo* params;
    const char* help; /* UTF-8, null when none */
} KvMemberInfo;
typedef struct KvEnumItem {
    const char* name;
    int32_t value;
} KvEnumItem;
typedef struct KvEnumInfo {
    const char* name;
    uint32_t count;
    const KvEnumItem* items;
} KvEnumInfo;
typedef struct KvTypeInfo {
    const char* libraryName;
    const char* libraryHelp;
    KvGuid libid;
    uint16_t major, minor;
    uint32_t lcid;
    const char* className;
    const char* classHelp;
    KvGuid clsid;
    const char* interfaceName;
    const char* interfaceHelp;
    KvGuid iid;
    const char* eventsName;
    const char* eventsHelp;
    KvGuid eventsIid;
    uint32_t memberCount;
    const KvMemberInfo* members; /* interface order */
    uint32_t enumCount;
    const KvEnumInfo* enums;
} KvTypeInfo;

/* ---- The dispatch interface ---- */
#define KV_DISPATCH_METHOD 1
#define KV_DISPATCH_PROPERTYGET 2
#define KV_DISPATCH_PROPERTYPUT 4
typedef struct KvDispatchVtbl {
    KvStatus (*QueryInterface)(KvDispatch* self, const KvGuid* iid, void** out);
    uint32_t (*AddRef)(KvDispatch* self);
    uint32_t (*Release)(KvDispatch* self);
    KvStatus (*GetTypeInfo)(KvDispatch* self, const KvTypeInfo** out);
    /* Name to dispatch id, without regard to case. */
    KvStatus (*GetIDOfName)(KvDispatch* self, const char16_t* name, uint32_t length, int32_t* id);
    /* Arguments in call order (first argument first). For a property put the one argument is
     * the new value. result may be null. err is filled when the status is KV_E_EXCEPTION;
     * argErr names the argument that failed coercion. */
    KvStatus (*Invoke)(KvDispatch* self, int32_t id, uint16_t flags, KvVariant* args,
                       uint32_t argCount, KvVariant* result, KvErrorInfo* err, uint32_t* argErr);
} KvDispatchVtbl;
struct KvDispatch {
    const KvDispatchVtbl* vtbl;
};

typedef struct KvClassFactory KvClassFactory;
typedef struct KvClassFactoryVtbl {
    KvStatus (*QueryInterface)(KvClassFactory* self, const KvGuid* iid, void** out);
    uint32_t (*AddRef)(KvClassFactory* self);
    uint32_t (*Release)(KvClassFactory* self);
    KvStatus (*CreateInstance)(KvClassFactory* self, void* outer, const KvGuid* iid, void** out);
    KvStatus (*LockServer)(KvClassFactory* self, int lock);
} KvClassFactoryVtbl;
struct KvClassFactory {
    const KvClassFactoryVtbl* vtbl;
};

/* The entry points of a server library. */
typedef KvStatus (*KvDllGetClassObjectFn)(const KvGuid* clsid, const KvGuid* iid, void** out);
typedef KvStatus (*KvDllRegisterServerFn)(void);
typedef KvStatus (*KvDllUnregisterServerFn)(void);
typedef KvStatus (*KvDllCanUnloadNowFn)(void);

/* Flat helpers over the vtable for clients that cannot call through a struct of pointers. */
KV_EXPORT uint32_t kv_dispatch_addref(KvDispatch* d);
KV_EXPORT uint32_t kv_dispatch_release(KvDispatch* d);
KV_EXPORT KvStatus kv_dispatch_get_id(KvDispatch* d, const char16_t* name, uint32_t length,
                                      int32_t* id);
KV_EXPORT KvStatus kv_dispatch_invoke(KvDispatch* d, int32_t id, uint16_t flags, KvVariant* args,
                                      uint32_t argCount, KvVariant* result, KvErrorInfo* err,
                                      uint32_t* argErr);
KV_EXPORT KvStatus kv_dispatch_type_info(KvDispatch* d, const KvTypeInfo** out);

/* ---- The class registry ----
 * One ini file per ProgID ("<ProgID>.ini", UTF-8, section [Class]) searched in
 * $KVAUTO_REGISTRY, $XDG_CONFIG_HOME/kvauto/classes (else ~/.config/kvauto/classes),
 * /etc/kvauto/classes, /usr/share/kvauto/classes. Writes go to $KVAUTO_REGISTRY when it is
 * set, else to the user's folder. */
typedef struct KvClassEntry {
    char progId[128];
    char clsid[39];
    char description[256];
    char server[4096];
    char threadingModel[32];
    char typeLib[39];
    char typeLibVersion[16];
    char file[4096]; /* the ini file the entry was read from */
} KvClassEntry;
KV_EXPORT KvStatus kv_registry_find(const char* progId, KvClassEntry* out);
/* Writes the entry atomically (temporary file + rename); the folder is created. */
KV_EXPORT KvStatus kv_registry_write(const KvClassEntry* entry);
/* Removes the entry of progId from the writable folder only when its server is the same file
 * as serverPath. KV_S_FALSE when there was nothing to remove or it names another file. */
KV_EXPORT KvStatus kv_registry_remove(const char* progId, const char* serverPath);
/* Calls back once per ProgID visible through the search path (the first folder wins). */
typedef void (*KvRegistryVisitor)(const KvClassEntry* entry, void* context);
KV_EXPORT KvStatus kv_registry_list(KvRegistryVisitor visit, void* context);
/* The folder writes go to, into a buffer; answers the length needed. */
KV_EXPORT size_t kv_registry_write_folder(char* out, size_t size);

/* Registry look-up, dlopen of the server, its class factory, a new instance with the
 * dispatch interface. Text of a failure (dlopen's reason, a missing export) through err. */
KV_EXPORT KvStatus kv_create_object(const char* progId, KvDispatch** out, KvErrorInfo* err);
/* dlopen of a server library and a call of DllRegisterServer / DllUnregisterServer. */
KV_EXPORT KvStatus kv_register_server(const char* path, int unregister, KvErrorInfo* err);

/* ---- Handles: objects handed across as 32-bit integers, never pointers ---- */
/* A new handle (> 0) for object, tagged with kind; 0 when the table is full. */
KV_EXPORT int32_t kv_handle_new(void* object, uint32_t kind);
/* The object of a live handle of that kind, else null. */
KV_EXPORT void* kv_handle_get(int32_t handle, uint32_t kind);
/* Forgets the handle; KV_S_FALSE when it was not live. */
KV_EXPORT KvStatus kv_handle_free(int32_t handle);

#ifdef __cplusplus
}
#endif
#endif
