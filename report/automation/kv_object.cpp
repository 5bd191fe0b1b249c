// Client wrapper over the C ABI.
#include "kv_object.h"

#include <cassert>

namespace kvauto {

std::u16string ToUtf16(std::string_view utf8) {
    KvStr s = kv_str_from_utf8(utf8.data(), utf8.size());
    // The units are copied out of a temporary KvStr, which is freed before returning; a null
    // string reads from the empty literal.
    std::u16string out(s ? s : u"", kv_str_len(s));
    kv_str_free(s);
    return out;
}

std::string ToUtf8(std::u16string_view utf16) {
    // The length is narrowed to uint32_t, the width the C ABI takes.
    KvStr s = kv_str_alloc(utf16.data(), static_cast<uint32_t>(utf16.size()));
    size_t n = 0;
    char* p = kv_str_to_utf8(s, &n);
    kv_str_free(s);
    // A null result from kv_str_to_utf8 gives an empty string. The buffer is released with
    // kv_mem_free, the function the fuzz target also uses for it.
    std::string out(p ? p : "", p ? n : 0);
    kv_mem_free(p);
    return out;
}

std::string DescribeFailure(KvStatus status, const KvErrorInfo& err) {
    // The server's description wins when it is present and non-empty; otherwise the generic text
    // of the status is used.
    if (err.description && kv_str_len(err.description))
        return ToUtf8({err.description, kv_str_len(err.description)});
    return kv_status_text(status);
}

Variant Variant::Null() {
    Variant v;
    v.v_.vt = KV_VT_NULL;
    return v;
}
Variant Variant::Int(int32_t x) {
    Variant v;
    v.v_.vt = KV_VT_I4;
    v.v_.u.i4 = x;
    return v;
}
Variant Variant::Int64(int64_t x) {
    Variant v;
    v.v_.vt = KV_VT_I8;
    v.v_.u.i8 = x;
    return v;
}
Variant Variant::Double(double x) {
    Variant v;
    v.v_.vt = KV_VT_R8;
    v.v_.u.r8 = x;
    return v;
}
Variant Variant::Bool(bool x) {
    Variant v;
    v.v_.vt = KV_VT_BOOL;
    // True is stored as -1 and false as 0; toBool reads any nonzero value as true.
    v.v_.u.boolVal = x ? -1 : 0;
    return v;
}
Variant Variant::Date(double days) {
    Variant v;
    v.v_.vt = KV_VT_DATE;
    v.v_.u.date = days;
    return v;
}
Variant Variant::Text(std::string_view utf8) {
    Variant v;
    v.v_.vt = KV_VT_STR;
    // The variant owns the new string, and the destructor's kv_variant_clear disposes of it.
    v.v_.u.str = kv_str_from_utf8(utf8.data(), utf8.size());
    return v;
}
Variant Variant::Text16(std::u16string_view utf16) {
    Variant v;
    v.v_.vt = KV_VT_STR;
    v.v_.u.str = kv_str_alloc(utf16.data(), static_cast<uint32_t>(utf16.size()));
    return v;
}
Variant Variant::Ref(Variant& target) {
    Variant v;
    v.v_.vt = KV_VT_BYREF | KV_VT_VARIANT;
    // Only the address of target's KvVariant is stored, with no copy and no extra ownership, so
    // target must outlive every use of the returned variant.
    v.v_.u.refVar = target.raw();
    return v;
}

// Coerces into a temporary of the wanted type.
static Variant Coerced(const KvVariant* v, KvVarType vt) {
    Variant out;
    // The result starts empty. On failure the status becomes an Error with the status's generic
    // text, and the half-built temporary is cleared by its destructor.
    const KvStatus st = kv_variant_change_type(out.raw(), v, vt);
    if (KV_FAILED(st)) throw Error(st, kv_status_text(st));
    return out;
}

int32_t Variant::toInt() const {
    return Coerced(&v_, KV_VT_I4).raw()->u.i4;
}
double Variant::toDouble() const {
    return Coerced(&v_, KV_VT_R8).raw()->u.r8;
}
bool Variant::toBool() const {
    return Coerced(&v_, KV_VT_BOOL).raw()->u.boolVal != 0;
}
std::u16string Variant::toText16() const {
    Variant t = Coerced(&v_, KV_VT_STR);
    const KvStr s = t.raw()->u.str;
    // The units are copied before the temporary t, and its string, go out of scope.
    return std::u16string(s ? s : u"", kv_str_len(s));
}
std::string Variant::toText() const {
    return ToUtf8(toText16());
}

Object Object::create(const std::string& progId) {
    KvErrorInfo err{};
    KvDispatch* d = nullptr;
    const KvStatus st = kv_create_object(progId.c_str(), &d, &err);
    // The error information is cleared on both paths, after its description has been taken, so the
    // strings the layer filled are released. The new Object adopts d without adding a reference.
    if (KV_FAILED(st)) {
        const std::string text = DescribeFailure(st, err);
        kv_errorinfo_clear(&err);
        throw Error(st, text);
    }
    kv_errorinfo_clear(&err);
    return Object(d);
}

void Object::reset() {
    // Releases the one reference this Object holds and nulls it, so a later reset or the
    // destructor does nothing.
    if (d_) kv_dispatch_release(d_);
    d_ = nullptr;
}

int32_t Object::idOf(std::string_view name) const {
    if (!d_) throw Error(KV_E_POINTER, "no object");
    const std::u16string n = ToUtf16(name);
    int32_t id = 0;
    const KvStatus st = kv_dispatch_get_id(d_, n.data(), static_cast<uint32_t>(n.size()), &id);
    if (KV_FAILED(st)) throw Error(st, std::string(kv_status_text(st)) + ": " + std::string(name));
    return id;
}

KvStatus Object::invoke(std::string_view name, uint16_t flags, std::vector<Variant>& args,
                        Variant* result, std::string* errorText) {
    if (!d_) {
        if (errorText) *errorText = "no object";
        return KV_E_POINTER;
    }
    const std::u16string n = ToUtf16(name);
    int32_t id = 0;
    // The name is looked up on every call; no ids are cached between invokes.
    KvStatus st = kv_dispatch_get_id(d_, n.data(), static_cast<uint32_t>(n.size()), &id);
    if (KV_FAILED(st)) {
        if (errorText) *errorText = std::string(kv_status_text(st)) + ": " + std::string(name);
        return st;
    }
    std::vector<KvVariant> raw;
    raw.reserve(args.size());
    for (auto& a : args)
        raw.push_back(*a.raw());  // shallow: the Variants keep ownership
    KvErrorInfo err{};
    uint32_t argErr = 0;
    st = kv_dispatch_invoke(d_, id, flags, raw.data(), static_cast<uint32_t>(raw.size()),
                            result ? result->raw() : nullptr, &err, &argErr);
    if (KV_FAILED(st) && errorText) {
        *errorText = DescribeFailure(st, err);
        // Type and overflow failures name the 1-based argument: argErr 0 gives "argument 1 of
        // Name". A server exception keeps its own text, and any other failure appends the member
        // name.
        if (st == KV_E_TYPEMISMATCH || st == KV_E_OVERFLOW)
            *errorText +=
                " (argument " + std::to_string(argErr + 1) + " of " + std::string(name) + ")";
        else if (st != KV_E_EXCEPTION)
            *errorText += ": " + std::string(name);
    }
    // Cleared on success too, since the server may have filled the information anyway.
    kv_errorinfo_clear(&err);
    return st;
}

void Object::set(std::string_view name, const Variant& value) {
    // The value is copied into args through Variant's copy constructor, because invoke needs a
    // mutable vector.
    std::vector<Variant> args{value};
    std::string text;
    const KvStatus st = invoke(name, KV_DISPATCH_PROPERTYPUT, args, nullptr, &text);
    if (KV_FAILED(st)) throw Error(st, text);
}

Variant Object::get(std::string_view name) const {
    std::vector<Variant> args;
    Variant r;
    std::string text;
    const KvStatus st =
        const_cast<Object*>(this)->invoke(name, KV_DISPATCH_PROPERTYGET, args, &r, &text);
    if (KV_FAILED(st)) throw Error(st, text);
    return r;
}

Variant Object::call(std::string_view name, std::vector<Variant> args) {
    Variant r;
    std::string text;
    // Both flags are passed, so the name may be answered either as a method or as a property read.
    const KvStatus st = invoke(name, KV_DISPATCH_METHOD | KV_DISPATCH_PROPERTYGET, args, &r, &text);
    if (KV_FAILED(st)) throw Error(st, text);
    return r;
}

const KvTypeInfo* Object::typeInfo() const {
    const KvTypeInfo* ti = nullptr;
    // Null when there is no object or the server reports a failure.
    if (d_ && KV_SUCCEEDED(kv_dispatch_type_info(d_, &ti))) return ti;
    return nullptr;
}

}  // namespace kvauto
