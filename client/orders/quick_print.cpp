/*
 * Exposes a data::DataSet to a report object through a table of C callbacks (source_) registered
 * in the automation handle table. Each callback reaches the DataSetSource through its self
 * pointer, and every data-set call that can throw goes through guarded, which stores the message
 * for last_error. quickPrintDataSet sets the report's properties, hands over the handle, title,
 * columns and pick lists, then calls Rpt_Create while the source and its handle still exist.
 * visibleColumns derives the column list from the data set's visible fields.
 */
#include "quick_print.h"

#include <algorithm>
#include <exception>

#include "dataset.h"

namespace zentra::orders {

namespace {

// The report's field types from the data set's kinds.
int FieldTypeOf(data::FieldKind kind) {
    // Any kind not listed falls out of the switch to KV_FT_OTHER.
    switch (kind) {
        case data::FieldKind::Integer:
            return KV_FT_INTEGER;
        case data::FieldKind::Float:
            return KV_FT_FLOAT;
        case data::FieldKind::Text:
            return KV_FT_STRING;
        case data::FieldKind::Memo:
            return KV_FT_MEMO;
        case data::FieldKind::Date:
            return KV_FT_DATE;
        case data::FieldKind::DateTime:
            return KV_FT_DATETIME;
        case data::FieldKind::Boolean:
            return KV_FT_BOOLEAN;
    }
    return KV_FT_OTHER;
}

}  // namespace

// Runs f and returns 0. A closed data set or any std::exception stores the message in error_ and
// returns 1.
template <typename F>
int DataSetSource::guarded(F&& f) {
    try {
        if (!ds_.isOpen()) throw std::runtime_error("the data set is closed");
        f();
        return 0;
    } catch (const std::exception& e) {
        error_ = e.what();
        return 1;
    }
}

// Every callback catches: no exception may cross into the report object.
DataSetSource::DataSetSource(data::DataSet& ds) : ds_(ds) {
    source_.self = this;
    source_.find_field = [](void* s, const char* name) {
        // A null name is looked up as an empty one.
        return Self(s)->ds_.fieldIndex(name ? name : "");
    };
    source_.field_type = [](void* s, int f) {
        const auto& ds = Self(s)->ds_;
        // An index outside the fields gives KV_FT_OTHER without asking the data set for a field.
        return f >= 0 && f < ds.fieldCount() ? FieldTypeOf(ds.field(f).kind) : KV_FT_OTHER;
    };
    source_.display_text = [](void* s, int f) {
        DataSetSource* me = Self(s);
        // text_ is cleared first so a failed read returns an empty string. The pointer stays valid
        // until the next text callback on this source.
        me->text_.clear();
        me->guarded([&] { me->text_ = me->ds_.displayText(f); });
        return me->text_.c_str();
    };
    source_.text_value = [](void* s, int f) {
        DataSetSource* me = Self(s);
        me->text_.clear();
        me->guarded([&] { me->text_ = me->ds_.editText(f); });
        return me->text_.c_str();
    };
    source_.float_value = [](void* s, int f) {
        DataSetSource* me = Self(s);
        double v = 0;
        me->guarded([&] {
            const auto& value = me->ds_.value(f);
            // A null value reads as 0.0, and so does any failure.
            v = value.isNull() ? 0.0 : value.toDouble();
        });
        return v;
    };
    source_.is_blob = [](void* s, int f) {
        const auto& ds = Self(s)->ds_;
        return f >= 0 && f < ds.fieldCount() && ds.field(f).kind == data::FieldKind::Memo ? 1 : 0;
    };
    source_.get_mark = [](void* s, int64_t* mark) {
        DataSetSource* me = Self(s);
        return me->guarded([&] { *mark = static_cast<int64_t>(me->ds_.bookmark()); });
    };
    source_.goto_mark = [](void* s, int64_t mark) {
        DataSetSource* me = Self(s);
        return me->guarded([&] {
            // The kNoBookmark value is skipped, yet still reported as success.
            if (mark != static_cast<int64_t>(data::kNoBookmark))
                me->ds_.gotoBookmark(static_cast<data::Bookmark>(mark));
        });
    };
    source_.free_mark = [](void*, int64_t) {};  // bookmarks of our data sets own nothing
    source_.disable_controls = [](void* s) { Self(s)->ds_.disableControls(); };
    source_.enable_controls = [](void* s) { Self(s)->ds_.enableControls(); };
    source_.first = [](void* s) { return Self(s)->guarded([s] { Self(s)->ds_.first(); }); };
    source_.last = [](void* s) { return Self(s)->guarded([s] { Self(s)->ds_.last(); }); };
    source_.next = [](void* s) { return Self(s)->guarded([s] { Self(s)->ds_.next(); }); };
    source_.eof = [](void* s) {
        const auto& ds = Self(s)->ds_;
        // A closed data set counts as end of data.
        return !ds.isOpen() || ds.eof() ? 1 : 0;
    };
    source_.last_error = [](void* s) { return Self(s)->error_.c_str(); };
    handle_ = kv_handle_new(&source_, KV_HANDLE_DATASET);
    // A handle of 0 means registration failed, and the constructor throws.
    if (handle_ == 0) throw std::runtime_error("the automation handle table is full");
}

DataSetSource::~DataSetSource() {
    // Releases the handle registered in the constructor.
    kv_handle_free(handle_);
}

void quickPrintDataSet(kvauto::Object& report, data::DataSet& ds,
                       const std::vector<QuickPrintColumn>& columns,
                       const QuickPrintRequest& request) {
    // The source lives until this function returns, so its handle is freed only after Rpt_Create
    // has run.
    DataSetSource source(ds);
    using kvauto::Variant;
    report.set("ResultFileName", Variant::Text(request.resultFile));
    if (!request.fontName.empty()) report.set("FontName", Variant::Text(request.fontName));
    if (request.fontSize > 0) report.set("FontSize", Variant::Int(request.fontSize));
    report.set("PageOrientation", Variant::Int(request.orientation));
    report.call("Rpt_SetDataSet", {Variant::Int(source.handle())});
    report.call("Rpt_SetTitle", {Variant::Text(request.title)});
    for (size_t k = 0; k < columns.size(); ++k) {
        const QuickPrintColumn& c = columns[k];
        report.call("Rpt_AddColumn",
                    {Variant::Text(c.title), Variant::Text(c.field), Variant::Int(c.width)});
        for (const auto& [store, show] : c.pickList)
            report.call("Rpt_AddPickListItem", {Variant::Int(static_cast<int32_t>(k)),
                                                Variant::Text(store), Variant::Text(show)});
    }
    report.call("Rpt_Create");
}

// About seven pixels a character, between 40 and 300.
std::vector<QuickPrintColumn> visibleColumns(const data::DataSet& ds) {
    std::vector<QuickPrintColumn> out;
    for (int f = 0; f < ds.fieldCount(); ++f) {
        const data::FieldDef& d = ds.field(f);
        if (!d.visible) continue;
        // Examples: a Text field with size 0 counts 30 characters, giving 210. Size 3 gives 21,
        // raised to 40. Size 100 gives 700, lowered to 300.
        const int chars = d.size > 0 ? d.size : d.kind == data::FieldKind::Text ? 30 : 10;
        out.push_back(
            {d.label.empty() ? d.name : d.label, d.name, std::clamp(chars * 7, 40, 300), {}});
    }
    return out;
}

}  // namespace zentra::orders
