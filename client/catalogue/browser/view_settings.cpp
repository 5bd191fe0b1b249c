/*
 * Turns the browser's numbered settings into a ViewSettings value and turns settings 13, 14 and 15
 * into a PanelLayout. ViewSettings::read reads each setting and falls back on a default, or on a
 * warning, when a text is not a number. computePanelLayout derives every panel flag from the
 * picture place and the two panel switches.
 */
#include "view_settings.h"

#include "settings.h"
#include "settings_table.h"
#include "text/format_settings.h"

namespace zentra::catalogue {

PanelLayout computePanelLayout(const std::string& picturePlace, bool description, bool attributes) {
    PanelLayout l;
    l.picture = picturePlace == "0"   ? PicturePlace::Right
                : picturePlace == "1" ? PicturePlace::Left
                                      : PicturePlace::Hidden;
    l.pictureVisible = l.picture != PicturePlace::Hidden;
    l.descriptionVisible = description;
    l.attributesVisible = attributes;
    l.descriptionFillsColumn = description && !attributes;
    l.rightSplitterVisible = description && attributes;
    const bool pictureInRight = l.picture == PicturePlace::Right;
    // For example, place "0" with description on and attributes off gives a visible right column.
    // The description fills that column and the picture does not, so the picture splitter shows.
    l.rightColumnVisible = description || attributes || pictureInRight;
    // The picture fills the right-hand column only when it is alone there.
    l.pictureFillsColumn = !(description || attributes || !pictureInRight);
    l.pictureSplitterVisible = l.pictureVisible && !l.pictureFillsColumn;
    l.mainRightSplitterVisible = l.rightColumnVisible;
    return l;
}

bool parseDiscount(const std::string& text, double& out) {
    // The Russian format is tried first, then the machine format. out is written only on success,
    // so a text that fails both leaves it as it was.
    if (auto v = text::FormatSettings::russian().parseNumber(text)) {
        out = *v;
        return true;
    }
    if (auto v = text::parseMachineNumber(text)) {
        out = *v;
        return true;
    }
    return false;
}

std::string badDiscountWarning(const std::string& text) {
    return "Скидка клиента (настройка 6) не является числом: \"" + text +
           "\". Цены корзины показаны без скидки.";
}

ViewSettings ViewSettings::read(db::Database& db) {
    using app::isYes;
    using app::readSetting;
    ViewSettings v;
    v.picturePlace = readSetting(db, 13);
    // Only a text that is not an integer is replaced. An integer other than 0 or 1 is kept and
    // still maps to a hidden picture.
    if (!text::parseMachineInteger(v.picturePlace))
        v.picturePlace = std::string(1, '2');  // not a number: hidden
    v.showDescription = isYes(readSetting(db, 14));
    v.showAttributes = isYes(readSetting(db, 15));
    v.showAnalogues = isYes(readSetting(db, setting::kShowAnalogues));
    v.caption = readSetting(db, setting::kCatalogueName);
    // Every value other than "UPD_NO" turns internet updates on.
    v.internetUpdates = readSetting(db, setting::kUpdateMode) != "UPD_NO";
    v.highlightNew = isYes(readSetting(db, 30));
    v.daysNew =
        static_cast<int>(text::parseMachineInteger(readSetting(db, setting::kNewDays)).value_or(1));
    v.currency = static_cast<int>(
        text::parseMachineInteger(readSetting(db, setting::kCurrency)).value_or(0));
    const std::string discount = readSetting(db, setting::kClientDiscount);
    if (!parseDiscount(discount, v.clientDiscount)) {
        v.clientDiscount = 0;
        v.warnings.push_back(badDiscountWarning(discount));
    }
    v.updateDate = readSetting(db, setting::kUpdateDate);
    return v;
}

}  // namespace zentra::catalogue
