// Texts that cross the automation boundary from any caller: UTF-8 to UTF-16 and back must give
// the same bytes; coercion of any text to every scalar type must answer a status, never crash;
// GUID texts; and cell formats of the cell report (the comma text), applied to a grid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "cell_report.h"
#include "kv_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    KvStr s = kv_str_from_utf8(bytes.data(), bytes.size());
    size_t n = 0;
    char* back = kv_str_to_utf8(s, &n);
    if (!back || std::string(back, n) != bytes) std::abort();
    kv_mem_free(back);

    KvVariant text;
    kv_variant_init(&text);
    text.vt = KV_VT_STR;
    text.u.str = s;
    for (KvVarType vt :
         {KV_VT_I2, KV_VT_I4, KV_VT_I8, KV_VT_R8, KV_VT_DATE, KV_VT_BOOL, KV_VT_STR}) {
        KvVariant out;
        kv_variant_init(&out);
        const KvStatus st = kv_variant_change_type(&out, &text, vt);
        if (KV_SUCCEEDED(st) && out.vt != vt) std::abort();
        // And back to text, as property reads do.
        KvVariant again;
        kv_variant_init(&again);
        kv_variant_change_type(&again, &out, KV_VT_STR);
        kv_variant_clear(&again);
        kv_variant_clear(&out);
    }
    kv_variant_clear(&text);  // frees s

    KvGuid g;
    if (kv_guid_parse(bytes.c_str(), &g)) {
        char formatted[39];
        kv_guid_format(&g, formatted);
        KvGuid again;
        if (!kv_guid_parse(formatted, &again) || !kv_guid_equal(&g, &again)) std::abort();
    }

    zentra::report::CellReport report("t", "k", "Arial", 10);
    try {
        report.SetCellData(static_cast<int>(size % 300), 1, bytes, bytes);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
