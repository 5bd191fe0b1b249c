// DBExecuteVocab, the directory look-up export of "Morvane.dll". The library itself never links
// Qt: the window lives in "MorvaneUi.so" beside it, loaded only into processes that already run
// the Qt widgets library, so a headless caller gets a clear reason instead of a window nobody
// can answer (or a process that pulls Qt in just to fail).
#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "error.h"
#include "morvane.h"
#include "morvane_errors.h"
#include "morvane_ui.h"
#include "text/cp1251.h"
#include "vocab_core.h"

namespace {

using namespace kelvo::vocab;

// A failure meant for the caller; its text (cp1251) becomes Kr_LastError.
struct VocabError : std::runtime_error {
    explicit VocabError(std::string_view utf8)
        : std::runtime_error(zentra::text::utf8ToCp1251(utf8)) {}
};

// The folder this library was loaded from.
std::string ownDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&ownDirectory), &info) == 0 || !info.dli_fname)
        return ".";
    std::string path = info.dli_fname;
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : path.substr(0, cut);
}

// Whether the Qt widgets library is already part of this process.
bool processHasQtWidgets() {
    void* qt = ::dlopen("libQt6Widgets.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!qt) return false;
    ::dlclose(qt);  // NOLOAD took a reference of its own
    return true;
}

struct UiLibrary {
    std::mutex mutex;
    const MorvaneUiApiV1* api = nullptr;
};

// The window table of MorvaneUi.so, loaded at the first need and kept for the process (Qt code
// is not unloaded safely). Throws the reason when no window can be shown now.
const MorvaneUiApiV1* vocabWindow() {
    static UiLibrary u;
    std::lock_guard lock(u.mutex);
    if (!u.api) {
        if (!processHasQtWidgets()) {
            throw VocabError(
                "Окно выбора из справочника недоступно: программа работает без оконного "
                "интерфейса (нет QApplication)");
        }
        const std::string path = ownDirectory() + "/MorvaneUi.so";
        void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = ::dlerror();
            throw VocabError("Окно выбора из справочника недоступно: не загружается " + path +
                             ": " + (why ? why : ""));
        }
        using GetApi = const void* (*)(int32_t);
        auto getApi = reinterpret_cast<GetApi>(::dlsym(lib, "MorvaneUi_GetApi"));
        const auto* api =
            getApi ? static_cast<const MorvaneUiApiV1*>(getApi(MORVANE_UI_API_VERSION)) : nullptr;
        if (!api || api->version != MORVANE_UI_API_VERSION || api->size < sizeof(MorvaneUiApiV1)) {
            ::dlclose(lib);
            throw VocabError("Окно выбора из справочника недоступно: " + path + " другой версии");
        }
        u.api = api;
    }
    if (u.api->available() != 1) {
        throw VocabError(
            "Окно выбора из справочника недоступно: нет QApplication в этом потоке или нет "
            "экрана");
    }
    return u.api;
}

// The look-up itself: 1 chosen, 0 cancelled; throws on failure.
uint8_t runVocab(const char* caption, const char* connection, const char* fields, const char* sql,
                 bool multiSelect, char** resultBuffer, char** textBuffer) {
    if (!resultBuffer || !*resultBuffer || !textBuffer || !*textBuffer) {
        throw VocabError("Не переданы буферы результата выбора из справочника");
    }
    const MorvaneUiApiV1* ui = vocabWindow();
    const ConnectionParams params = parseConnectionParams(connection ? connection : "");
    const VocabData data = loadVocab(params, sql ? sql : "");
    const VocabLayout layout = parseFields(fields ? fields : "", data.columns);
    std::vector<uint8_t> chosen =
        chosenFromKeyList(data, readBounded(*resultBuffer, kResultBufferSize));

    // The window's view of the rows: only the shown columns, as C arrays.
    const size_t rows = data.cells.size(), cols = layout.shown.size();
    std::vector<const char*> titles, cells;
    std::vector<uint8_t> right;
    std::vector<int32_t> keyBytes;
    for (const ShownColumn& s : layout.shown) {
        titles.push_back(s.title.c_str());
        right.push_back(data.columns[static_cast<size_t>(s.column)].numeric ? 1 : 0);
    }
    cells.reserve(rows * cols);
    for (size_t r = 0; r < rows; ++r) {
        for (const ShownColumn& s : layout.shown)
            cells.push_back(data.cells[r][static_cast<size_t>(s.column)].c_str());
        keyBytes.push_back(static_cast<int32_t>(data.keys[r].size()));
    }
    MorvaneVocabTable table{};
    table.caption = caption ? caption : "";
    table.column_count = static_cast<int32_t>(cols);
    table.titles = titles.data();
    table.right_aligned = right.data();
    table.row_count = static_cast<int32_t>(rows);
    table.cells = cells.data();
    table.key_bytes = keyBytes.data();
    table.result_capacity = static_cast<int32_t>(kResultBufferSize - 1);
    table.multi_select = multiSelect ? 1 : 0;
    table.chosen = chosen.data();

    const int32_t answer = ui->execute_vocab(&table);
    if (answer < 0) throw VocabError("Не удалось показать окно выбора из справочника");
    if (answer == 0) return 0;

    const std::string keys = composeKeys(data, chosen);
    // The window refuses such a choice; a key list cut short would silently drop rows.
    if (keys.empty() || keys.size() >= kResultBufferSize) {
        throw VocabError(keys.empty() ? "Из справочника ничего не выбрано"
                                      : "Коды выбранных записей не помещаются в буфер результата");
    }
    writeTerminated(*resultBuffer, kResultBufferSize, keys);
    writeTerminated(*textBuffer, kTextBufferSize, composeText(data, layout.textColumn, chosen));
    return 1;
}

}  // namespace

// Every failure is answered by 0, the routine's "nothing chosen"; its reason is in Kr_LastError.
extern "C" __attribute__((visibility("default"))) uint8_t DBExecuteVocab(
    const char* Caption, const char* DBConnection, const char* Fields, const char* Sql,
    uint8_t MultiSelect, char** ResultBuffer, char** TextBuffer) {
    kelvo::morvane::clearLastError();
    try {
        return runVocab(Caption, DBConnection, Fields, Sql, MultiSelect != 0, ResultBuffer,
                        TextBuffer);
    } catch (const zentra::db::DbError& e) {
        // The engine's text may come as UTF-8; the caller reads cp1251.
        const std::string_view why = e.what();
        kelvo::morvane::setLastError(zentra::text::looksLikeUtf8(why)
                                         ? zentra::text::utf8ToCp1251Replacing(why)
                                         : std::string(why));
    } catch (const std::exception& e) {
        kelvo::morvane::setLastError(e.what());
    } catch (...) {
        kelvo::morvane::setLastError(
            zentra::text::utf8ToCp1251("Неизвестная ошибка окна выбора из справочника"));
    }
    kelvo::morvane::markLastErrorAnswered();
    return 0;
}
