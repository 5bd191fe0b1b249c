// Variants: their life cycle and the coercion table that late-bound calls go through.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "kv_internal.h"
#include "kvauto.h"
#include "text/format_settings.h"

namespace zt = zentra::text;
using namespace kvauto::detail;

namespace {

// The value behind a by-reference variant (or the variant itself).
const KvVariant* Deref(const KvVariant* v, KvVariant& scratch) {
    // A non-reference variant is returned as it is. A reference to a variant is followed
    // recursively, and I4 and STR targets are copied into scratch. Any other reference type, or a
    // null target, gives null, which callers report as KV_E_INVALIDARG.
    if (!(v->vt & KV_VT_BYREF)) return v;
    const KvVarType base = v->vt & ~KV_VT_BYREF;
    kv_variant_init(&scratch);
    if (base == KV_VT_VARIANT) return v->u.refVar ? Deref(v->u.refVar, scratch) : nullptr;
    if (base == KV_VT_I4 && v->u.refI4) {
        scratch.vt = KV_VT_I4;
        scratch.u.i4 = *v->u.refI4;
        return &scratch;
    }
    if (base == KV_VT_STR && v->u.refStr) {
        scratch.vt = KV_VT_STR;
        scratch.u.str = *v->u.refStr;  // borrowed: never cleared
        return &scratch;
    }
    return nullptr;
}

std::string Trimmed(std::string s) {
    // Only space, tab, CR and LF are trimmed. An all-blank string becomes empty.
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A number read from text: machine form first ("12.5", "-3"), then the user's decimal comma.
std::optional<double> NumberOfText(KvStr s) {
    const std::string t = Trimmed(Utf16ToUtf8(View(s)));
    // Blank text is no number, rather than zero.
    if (t.empty()) return std::nullopt;
    if (auto v = zt::parseMachineNumber(t)) return v;
    return zt::FormatSettings::russian().parseNumber(t);
}

// The numeric value of a scalar variant (Booleans as -1/0, dates as days).
std::optional<double> NumberOf(const KvVariant& v, KvStatus& why) {
    // Only scalar types have a number. why is set only in the default case, so for text that fails
    // to parse, the caller's preset status stays.
    switch (v.vt) {
        case KV_VT_EMPTY:
            return 0.0;
        case KV_VT_I2:
            return v.u.i2;
        case KV_VT_I4:
            return v.u.i4;
        case KV_VT_I8:
            return static_cast<double>(v.u.i8);
        case KV_VT_R8:
            return v.u.r8;
        case KV_VT_DATE:
            return v.u.date;
        case KV_VT_BOOL:
            return v.u.boolVal ? -1.0 : 0.0;
        case KV_VT_STR:
            return NumberOfText(v.u.str);
        default:
            why = KV_E_TYPEMISMATCH;
            return std::nullopt;
    }
}

// Whole numbers: integers exactly, floating values rounded half away from zero.
KvStatus ToInteger(const KvVariant& v, int64_t lo, int64_t hi, int64_t& out) {
    // I8 is taken directly because a double cannot hold every 64-bit integer; 2^53+1 would round.
    if (v.vt == KV_VT_I8) {
        out = v.u.i8;
    } else {
        KvStatus why = KV_E_TYPEMISMATCH;
        auto d = NumberOf(v, why);
        if (!d || !std::isfinite(*d)) return KV_E_TYPEMISMATCH;
        // Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
        const double r = std::round(*d);
        // Checked before the cast, because converting a double outside the int64 range is
        // undefined. 9.2e18 lies just inside that range.
        if (r < -9.2e18 || r > 9.2e18) return KV_E_OVERFLOW;
        out = static_cast<int64_t>(r);
    }
    // Example: 40000 fits in int64 but is above INT16_MAX, so an I2 target gets KV_E_OVERFLOW.
    return out < lo || out > hi ? KV_E_OVERFLOW : KV_S_OK;
}

// Text of a scalar: integers in decimal, floating values in the shortest machine form,
// Booleans "True"/"False", dates "dd.MM.yyyy" with " hh:mm:ss" when there is a time of day.
std::optional<std::string> TextOf(const KvVariant& v) {
    switch (v.vt) {
        case KV_VT_EMPTY:
            return std::string();
        case KV_VT_I2:
            return std::to_string(v.u.i2);
        case KV_VT_I4:
            return std::to_string(v.u.i4);
        case KV_VT_I8:
            return std::to_string(v.u.i8);
        case KV_VT_R8:
            return zt::machineNumber(v.u.r8);
        case KV_VT_BOOL:
            return std::string(v.u.boolVal ? "True" : "False");
        case KV_VT_DATE: {
            // Non-finite values, or more than 3e6 days either way, have no text, and the caller
            // reports a type mismatch.
            if (!std::isfinite(v.u.date) || std::fabs(v.u.date) > 3e6) return std::nullopt;
            const auto dt = zt::DateTime::fromDays(v.u.date);
            const auto& fs = zt::FormatSettings::russian();
            // A value with no time of day is formatted as the date alone.
            return dt.msecs == 0 ? fs.formatDate(dt.date) : fs.formatDateTime(dt);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

extern "C" {

void kv_variant_init(KvVariant* v) {
    if (!v) return;
    // Zeroing the union leaves no stale pointer for a later clear to free.
    std::memset(v, 0, sizeof *v);
    v->vt = KV_VT_EMPTY;
}

KvStatus kv_variant_clear(KvVariant* v) {
    if (!v) return KV_E_POINTER;
    // Only STR and DISPATCH own resources. All other types are just reset.
    if (v->vt == KV_VT_STR) kv_str_free(v->u.str);
    if (v->vt == KV_VT_DISPATCH && v->u.disp) v->u.disp->vtbl->Release(v->u.disp);
    kv_variant_init(v);
    return KV_S_OK;
}

KvStatus kv_variant_copy(KvVariant* dst, const KvVariant* src) {
    if (!dst || !src) return KV_E_POINTER;
    KvVariant scratch;
    const KvVariant* s = Deref(src, scratch);
    if (!s) return KV_E_INVALIDARG;
    // Copies by value, so a reference source copies what it points to. The string is duplicated,
    // or the object gains a reference, before dst is touched, so a failed allocation leaves dst as
    // it was.
    KvVariant out = *s;
    if (s->vt == KV_VT_STR) {
        out.u.str = kv_str_alloc(s->u.str, kv_str_len(s->u.str));
        if (s->u.str && !out.u.str) return KV_E_OUTOFMEMORY;
    } else if (s->vt == KV_VT_DISPATCH && s->u.disp) {
        s->u.disp->vtbl->AddRef(s->u.disp);
    }
    if (dst != src) kv_variant_clear(dst);
    *dst = out;
    return KV_S_OK;
}

KvStatus kv_variant_change_type(KvVariant* dst, const KvVariant* src, KvVarType vt) {
    if (!dst || !src) return KV_E_POINTER;
    try {
        KvVariant scratch;
        const KvVariant* s = Deref(src, scratch);
        if (!s) return KV_E_INVALIDARG;
        // A VARIANT target or an unchanged type is a plain copy. It is built in a temporary, and
        // dst is cleared only after the copy succeeds.
        if (vt == KV_VT_VARIANT || vt == s->vt) {
            KvVariant copy;
            kv_variant_init(&copy);
            const KvStatus st = kv_variant_copy(&copy, s);
            if (KV_FAILED(st)) return st;
            kv_variant_clear(dst);
            *dst = copy;
            return KV_S_OK;
        }
        // Null and object values convert only through the copy path above.
        if (s->vt == KV_VT_NULL || s->vt == KV_VT_DISPATCH) return KV_E_TYPEMISMATCH;
        KvVariant out;
        kv_variant_init(&out);
        // EMPTY and NULL targets carry no value, so their cases below only set the type.
        out.vt = vt;
        int64_t i = 0;
        KvStatus st = KV_S_OK;
        switch (vt) {
            case KV_VT_EMPTY:
                break;
            case KV_VT_NULL:
                break;
            case KV_VT_I2:
                st = ToInteger(*s, INT16_MIN, INT16_MAX, i);
                out.u.i2 = static_cast<int16_t>(i);
                break;
            case KV_VT_I4:
                st = ToInteger(*s, INT32_MIN, INT32_MAX, i);
                out.u.i4 = static_cast<int32_t>(i);
                break;
            case KV_VT_I8:
                st = ToInteger(*s, INT64_MIN, INT64_MAX, i);
                out.u.i8 = i;
                break;
            case KV_VT_R8:
            case KV_VT_DATE: {
                std::optional<double> d;
                // Date from text: the local date-time form is tried first, then the machine date
                // form, then a plain number.
                if (vt == KV_VT_DATE && s->vt == KV_VT_STR) {
                    const std::string t = Trimmed(Utf16ToUtf8(View(s->u.str)));
                    if (auto dt = zt::FormatSettings::russian().parseDateTime(t))
                        d = dt->toDays();
                    else if (auto md = zt::parseMachineDate(t))
                        d = static_cast<double>(md->serial());
                }
                KvStatus why = KV_E_TYPEMISMATCH;
                if (!d) d = NumberOf(*s, why);
                if (!d) return KV_E_TYPEMISMATCH;
                out.u.r8 = *d;
                break;
            }
            case KV_VT_BOOL: {
                if (s->vt == KV_VT_STR) {
                    const std::string t = Trimmed(Utf16ToUtf8(View(s->u.str)));
                    std::string lower;
                    for (char c : t)
                        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
                    // After trimming and folding, " TRUE " is accepted. Other text is read as a
                    // number: "0" gives False.
                    if (lower == "true") {
                        out.u.boolVal = -1;
                        break;
                    }
                    if (lower == "false") {
                        out.u.boolVal = 0;
                        break;
                    }
                }
                KvStatus why = KV_E_TYPEMISMATCH;
                auto d = NumberOf(*s, why);
                if (!d) return KV_E_TYPEMISMATCH;
                // Any nonzero number gives -1, the same truth value NumberOf reads Booleans as.
                out.u.boolVal = *d != 0 ? -1 : 0;
                break;
            }
            case KV_VT_STR: {
                // Uses the forms TextOf produces. Null, object and other values are a mismatch.
                auto t = TextOf(*s);
                if (!t) return KV_E_TYPEMISMATCH;
                out.u.str = NewStr(Utf8ToUtf16(*t));
                if (!out.u.str) return KV_E_OUTOFMEMORY;
                break;
            }
            default:
                // Target types not listed above are refused.
                return KV_E_TYPEMISMATCH;
        }
        // Integer range failures arrive here, and dst stays unchanged.
        if (KV_FAILED(st)) return st;
        kv_variant_clear(dst);
        *dst = out;
        return KV_S_OK;
    } catch (...) {
        // Allocation failures during text conversion come back as a status, so no exception leaves
        // this C function.
        return KV_E_OUTOFMEMORY;
    }
}

}  // extern "C"
