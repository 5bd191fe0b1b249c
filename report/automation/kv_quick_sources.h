/* The two data sources a client hands to the quick table and tree reports of the report
 * generator. A client fills one of these records with its own functions, registers the record
 * with kv_handle_new(record, KV_HANDLE_DATASET or KV_HANDLE_TREE) and passes the handle as the
 * 32-bit DataSet or TreeView argument. The server looks the handle up in the same process and
 * calls back through the record only while the member runs; the client frees the handle
 * afterwards. Texts are UTF-8 and stay valid until the next call on the same source. Every
 * function returning int answers 0 for success, non-zero for failure (then last_error tells
 * why). No function may let a C++ exception out. */
#ifndef KV_QUICK_SOURCES_H
#define KV_QUICK_SOURCES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KV_HANDLE_DATASET 0x4B514453u /* "KQDS" */
#define KV_HANDLE_TREE 0x4B515452u    /* "KQTR" */

/* Field types as the table report tells them apart. */
typedef enum KvFieldType {
    KV_FT_OTHER = 0,
    KV_FT_STRING = 1,
    KV_FT_SMALLINT = 2,
    KV_FT_INTEGER = 3,
    KV_FT_WORD = 4,
    KV_FT_FLOAT = 5,
    KV_FT_CURRENCY = 6,
    KV_FT_BCD = 7,
    KV_FT_DATE = 8,
    KV_FT_TIME = 9,
    KV_FT_DATETIME = 10,
    KV_FT_BOOLEAN = 11,
    KV_FT_MEMO = 12
} KvFieldType;

/* A tabular source with a cursor. Fields are addressed by the index find_field answered. */
typedef struct KvDataSetSource {
    void* self;
    /* Index of the field (case-blind), or -1 when there is none. */
    int (*find_field)(void* self, const char* name);
    int (*field_type)(void* self, int field);
    /* Texts of the current record: display text, text value. */
    const char* (*display_text)(void* self, int field);
    const char* (*text_value)(void* self, int field);
    double (*float_value)(void* self, int field);
    int (*is_blob)(void* self, int field);
    /* Position marks: get one (> 0), go to it, free it. */
    int (*get_mark)(void* self, int64_t* mark);
    int (*goto_mark)(void* self, int64_t mark);
    void (*free_mark)(void* self, int64_t mark);
    void (*disable_controls)(void* self);
    void (*enable_controls)(void* self);
    int (*first)(void* self);
    int (*last)(void* self);
    int (*next)(void* self);
    int (*eof)(void* self);
    /* Why the last call failed (a closed data set, a lost connection...). */
    const char* (*last_error)(void* self);
} KvDataSetSource;

/* One header column of a tree: placement 0 is part of the tree text, 3 its own column, other
 * values are not printed; alignment 0 left, 1 right, 2 centre. */
typedef struct KvTreeColumn {
    int visible;
    int placement;
    int width;
    int alignment;
    const char* caption;
    const char* field;
} KvTreeColumn;

/* A tree. Nodes are numbered by the source; node 0 is the root, whose children are the top. */
typedef struct KvTreeSource {
    void* self;
    int (*column_count)(void* self);
    int (*column)(void* self, int index, KvTreeColumn* out);
    const char* (*caption)(void* self);
    int (*child_count)(void* self, int64_t node);
    int (*child)(void* self, int64_t node, int index, int64_t* out);
    int (*level)(void* self, int64_t node);
    /* The node's value for a field name (case-blind); missing gives "". */
    const char* (*value)(void* self, int64_t node, const char* field);
    const char* (*last_error)(void* self);
} KvTreeSource;

#ifdef __cplusplus
}
#endif
#endif
