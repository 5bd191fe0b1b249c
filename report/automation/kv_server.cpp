// DispatchBase: the vtable functions and the checks every member call goes through.
#include "kv_server.h"

#include <cassert>
#include <cstring>

namespace kvauto {

namespace {

// Recovers the C++ object from the interface pointer. kVtbl is private to DispatchBase, so every
// KvDispatch that reaches these vtable functions was built by the DispatchBase constructor.
DispatchBase* Self(KvDispatch* d) {
    return static_cast<DispatchBase*>(d);
}

// ASCII letters folded; member names of type information are ASCII.
bool SameName(const std::string& a, const char* b) {
    // Lengths are compared first, so "Name" and "Names" differ without a scan. Only A to Z are
    // folded, so "Total" matches "TOTAL", but non-ASCII letters must match exactly.
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        // Adding 32 maps 'A' (65) to 'a' (97). Every other byte stays as it is.
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

// Clears err first, so strings left by an earlier failure are freed rather than overwritten. A
// null err is ignored, because callers may pass no error slot.
void FillError(KvErrorInfo* err, KvStatus code, const std::string& source,
               const std::string& text) {
    if (!err) return;
    kv_errorinfo_clear(err);
    err->code = code;
    err->source = kv_str_from_utf8(source.data(), source.size());
    err->description = kv_str_from_utf8(text.data(), text.size());
}

// The entries follow KvDispatchVtbl's order. Each lambda casts back to DispatchBase and forwards
// the call, so the C caller never sees a C++ type.
const KvDispatchVtbl DispatchBase::kVtbl = {
    [](KvDispatch* self, const KvGuid* iid, void** out) -> KvStatus {
        // out is nulled before iid is checked, so every failure after the pointer test leaves the
        // caller holding null.
        if (!out) return KV_E_POINTER;
        *out = nullptr;
        if (!iid) return KV_E_POINTER;
        auto* d = Self(self);
        // Three identities are answered: the unknown and dispatch interfaces, and the type's own
        // iid from its type information. Each success adds a reference that the caller must
        // release.
        if (kv_guid_equal(iid, &KV_IID_UNKNOWN) || kv_guid_equal(iid, &KV_IID_DISPATCH) ||
            kv_guid_equal(iid, &d->Info().iid)) {
            d->AddRef();
            *out = self;
            return KV_S_OK;
        }
        return KV_E_NOINTERFACE;
    },
    [](KvDispatch* self) -> uint32_t { return Self(self)->AddRef(); },
    [](KvDispatch* self) -> uint32_t { return Self(self)->Release(); },
    [](KvDispatch* self, const KvTypeInfo** out) -> KvStatus {
        if (!out) return KV_E_POINTER;
        *out = &Self(self)->Info();
        return KV_S_OK;
    },
    [](KvDispatch* self, const char16_t* name, uint32_t length, int32_t* id) -> KvStatus {
        return Self(self)->GetIDOfName(name, length, id);
    },
    [](KvDispatch* self, int32_t id, uint16_t flags, KvVariant* args, uint32_t argCount,
       KvVariant* result, KvErrorInfo* err, uint32_t* argErr) -> KvStatus {
        return Self(self)->Invoke(id, flags, args, argCount, result, err, argErr);
    },
};

// owner_ records the constructing thread. Both name lookup and Invoke refuse calls from any other
// thread.
DispatchBase::DispatchBase(const KvTypeInfo& info, std::string source)
    : KvDispatch{&kVtbl},
      info_(info),
      source_(std::move(source)),
      owner_(std::this_thread::get_id()) {}

DispatchBase::~DispatchBase() = default;

uint32_t DispatchBase::AddRef() {
    return ++refs_;
}

// The last release deletes the object; a call in progress holds its own reference, so a
// release from inside a call takes effect when the call returns.
uint32_t DispatchBase::Release() {
    assert(refs_ > 0);
    const uint32_t left = --refs_;
    // delete this runs the virtual destructor, so derived members go too. The count is returned
    // from the local left, because the object may no longer exist.
    if (left == 0) delete this;
    return left;
}

// A linear scan in table order: the first member with the dispid wins. An unknown id gives null,
// which Invoke reports as KV_E_MEMBERNOTFOUND.
const KvMemberInfo* DispatchBase::Member(int32_t id) const {
    for (uint32_t i = 0; i < info_.memberCount; ++i)
        if (info_.members[i].dispid == id) return &info_.members[i];
    return nullptr;
}

KvStatus DispatchBase::GetIDOfName(const char16_t* name, uint32_t length, int32_t* id) {
    // A null name is accepted only with length 0, and is then read as the empty name.
    if (!id || (!name && length)) return KV_E_POINTER;
    try {
        if (std::this_thread::get_id() != owner_) return KV_E_WRONGTHREAD;
        // The UTF-16 name is converted so it can be compared with the table's char names. An
        // allocation failure here lands in the catch below as KV_E_OUTOFMEMORY.
        const std::string n = ToUtf8(std::u16string_view(name ? name : u"", length));
        for (uint32_t i = 0; i < info_.memberCount; ++i) {
            if (SameName(n, info_.members[i].name)) {
                *id = info_.members[i].dispid;
                return KV_S_OK;
            }
        }
        *id = -1;
        return KV_E_UNKNOWNNAME;
    } catch (...) {
        return KV_E_OUTOFMEMORY;
    }
}

// Kind and count checks, coercion, the busy guard and the call itself.
KvStatus DispatchBase::Invoke(int32_t id, uint16_t flags, KvVariant* args, uint32_t argCount,
                              KvVariant* result, KvErrorInfo* err, uint32_t* argErr) {
    if (argCount && !args) return KV_E_POINTER;
    // Unlike the pointer and lookup failures, this refusal also fills error information carrying
    // the source name.
    if (std::this_thread::get_id() != owner_) {
        FillError(err, KV_E_WRONGTHREAD, source_,
                  "wrong thread: the object was created on another thread");
        return KV_E_WRONGTHREAD;
    }
    const KvMemberInfo* m = Member(id);
    if (!m) return KV_E_MEMBERNOTFOUND;
    uint16_t kind;  // the one kind of call this becomes
    uint32_t wanted;
    // Picks one kind. A property called with GET and PUT both set becomes a put wanting 1
    // argument. A method reached without the METHOD flag is not found.
    if (m->kind == KV_KIND_METHOD) {
        if (!(flags & KV_DISPATCH_METHOD)) return KV_E_MEMBERNOTFOUND;
        kind = KV_DISPATCH_METHOD;
        wanted = m->paramCount;
    } else if (flags & KV_DISPATCH_PROPERTYPUT) {
        kind = KV_DISPATCH_PROPERTYPUT;
        wanted = 1;
    } else if (flags & KV_DISPATCH_PROPERTYGET) {
        kind = KV_DISPATCH_PROPERTYGET;
        wanted = 0;
    } else {
        return KV_E_MEMBERNOTFOUND;
    }
    // Counts must match exactly, with no optional parameters. For example, a get passed one
    // argument gives KV_E_BADPARAMCOUNT.
    if (argCount != wanted) return KV_E_BADPARAMCOUNT;
    // busy_ is true only while InvokeMember runs. A member that calls back into its own object is
    // stopped here instead of re-entering.
    if (busy_) {
        FillError(err, KV_E_BUSY, source_,
                  "The object is busy: a call made while another call of it is running is "
                  "refused");
        return KV_E_BUSY;
    }
    try {
        // coerced holds owned copies, so the caller's args are never changed. A failed coercion
        // returns before busy_ is set, and argErr names the index, for example 1 for the second
        // argument.
        std::vector<Variant> coerced(argCount);
        for (uint32_t i = 0; i < argCount; ++i) {
            // A put coerces its one value to the property's type. A method coerces each argument
            // to its parameter's declared type.
            const KvVarType vt = kind == KV_DISPATCH_PROPERTYPUT ? m->vt : m->params[i].vt;
            const KvStatus st = kv_variant_change_type(coerced[i].raw(), &args[i], vt);
            if (KV_FAILED(st)) {
                if (argErr) *argErr = i;
                return st;
            }
        }
        AddRef();  // the object outlives a release made by the member itself
        busy_ = true;
        // Done's destructor runs on every exit below, including the returns in the catch handlers,
        // so busy_ is always cleared. Because done is built before r, r is destroyed first, and
        // the Release that may delete this comes last.
        struct Done {
            DispatchBase* self;
            ~Done() {
                self->busy_ = false;
                self->Release();
            }
        } done{this};
        Variant r;
        try {
            InvokeMember(*m, kind, coerced, r);
        } catch (const Error& e) {
            FillError(err, e.status(), source_, e.what());
            return KV_E_EXCEPTION;
        } catch (const std::exception& e) {
            FillError(err, KV_E_EXCEPTION, source_, e.what());
            return KV_E_EXCEPTION;
        }
        // Moves ownership: result's old value is cleared and takes r's contents, then r is reset
        // to empty so the string or object has one owner. A null result discards the value.
        if (result) {
            kv_variant_clear(result);
            *result = *r.raw();
            kv_variant_init(r.raw());
        }
        return KV_S_OK;
    } catch (...) {
        // Reached for throws outside the member call, such as allocating coerced.
        FillError(err, KV_E_UNEXPECTED, source_, "unexpected failure");
        return KV_E_EXCEPTION;
    }
}

}  // namespace kvauto
