// The C++ side of the automation layer for clients: owned strings and variants, and `Object`,
// a late-bound object whose members are set, read and called by name.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kvauto.h"

namespace kvauto {

// A failed call: the status and the error text (UTF-8) the server or the layer gave.
class Error : public std::runtime_error {
  public:
    Error(KvStatus status, const std::string& text) : std::runtime_error(text), status_(status) {}
    KvStatus status() const { return status_; }

  private:
    KvStatus status_;
};

std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

// An owned variant.
class Variant {
  public:
    Variant() { kv_variant_init(&v_); }
    Variant(const Variant& o) : Variant() { kv_variant_copy(&v_, &o.v_); }
    Variant(Variant&& o) noexcept : v_(o.v_) { kv_variant_init(&o.v_); }
    Variant& operator=(Variant o) noexcept {
        std::swap(v_, o.v_);
        return *this;
    }
    ~Variant() { kv_variant_clear(&v_); }

    static Variant Null();
    static Variant Int(int32_t v);
    static Variant Int64(int64_t v);
    static Variant Double(double v);
    static Variant Bool(bool v);
    static Variant Date(double days);
    static Variant Text(std::string_view utf8);
    static Variant Text16(std::u16string_view utf16);
    // A by-reference argument to a variant the caller keeps alive for the call.
    static Variant Ref(Variant& target);

    KvVarType type() const { return v_.vt; }
    bool isEmpty() const { return v_.vt == KV_VT_EMPTY; }
    // Coerced reads; throw Error (type mismatch) when the value has no such form.
    int32_t toInt() const;
    double toDouble() const;
    bool toBool() const;
    std::string toText() const;  // UTF-8
    std::u16string toText16() const;

    KvVariant* raw() { return &v_; }
    const KvVariant* raw() const { return &v_; }

  private:
    KvVariant v_;
};

// A reference to a dispatch object; copies add references.
class Object {
  public:
    Object() = default;
    explicit Object(KvDispatch* adopted) : d_(adopted) {}
    Object(const Object& o) : d_(o.d_) {
        if (d_) kv_dispatch_addref(d_);
    }
    Object(Object&& o) noexcept : d_(o.d_) { o.d_ = nullptr; }
    Object& operator=(Object o) noexcept {
        std::swap(d_, o.d_);
        return *this;
    }
    ~Object() { reset(); }

    // Creates by ProgID through the registry; throws Error (class not registered, load
    // failures) with the layer's text.
    static Object create(const std::string& progId);

    explicit operator bool() const { return d_ != nullptr; }
    void reset();
    KvDispatch* raw() const { return d_; }

    int32_t idOf(std::string_view name) const;
    void set(std::string_view name, const Variant& value);
    Variant get(std::string_view name) const;
    Variant call(std::string_view name, std::vector<Variant> args = {});
    // The raw invoke: status and error text instead of an exception.
    KvStatus invoke(std::string_view name, uint16_t flags, std::vector<Variant>& args,
                    Variant* result, std::string* errorText);
    const KvTypeInfo* typeInfo() const;

  private:
    KvDispatch* d_ = nullptr;
};

// The description of a failed invoke: the error information's text, else the status's.
std::string DescribeFailure(KvStatus status, const KvErrorInfo& err);

}  // namespace kvauto
