/*
 * Drives PackageInstaller through InstallFixture, with packages built at test time, and checks the
 * catalogue, files and log it leaves. The cases cover group nesting and counters, and
 * reinstalling. They cover skipped products, packages that leave the price list alone, and news
 * and banners. They cover pictures and descriptions matched by product code, and package names
 * that try to leave their folders. They also cover links at targets, extra files and the program
 * installer, rollback of a whole package on a fatal error, the member size cap, and the price
 * export.
 */
#include "installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "crypt.h"
#include "install_fixture.h"
#include "price_export.h"
#include "settings.h"
#include "text/cp1251.h"

using namespace zentra;
using namespace zentra::updates;
using namespace zentra::updates::testing;
namespace fs = std::filesystem;

namespace {

// Group A, product p, group B, product q, close, product r, close, product s.
const std::string kNested = "<Update>" + group("A", 1) + product("p", "П", "12,5") + group("B", 2) +
                            product("q", "Q", "12.5") + kClose + product("r", "R", "3") + kClose +
                            product("s", "S", "4") + "</Update>";

}  // namespace

TEST(Installer, PriceListStackCountersAndSecondInstall) {
    InstallFixture f;
    ASSERT_TRUE(f.installXml(updateXml(kNested))) << f.installer->lastError();
    // Traced through kNested: A opens at the root, B opens inside A, the first close returns to A
    // and the second returns to the root.
    const std::string a = f.scalar("SELECT FID FROM TDIRECTORIES WHERE FNAME='A' AND FPARENT=0");
    const std::string b = f.scalar("SELECT FID FROM TDIRECTORIES WHERE FNAME='B' AND FPARENT=" + a);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(f.scalar("SELECT FIDDIRECTORIES FROM TPRODUCTS WHERE FNUMBER='p'"), a);
    EXPECT_EQ(f.scalar("SELECT FIDDIRECTORIES FROM TPRODUCTS WHERE FNUMBER='q'"), b);
    // r follows B's close, so it lands in A; s follows A's close, so it has no group and reads 0.
    EXPECT_EQ(f.scalar("SELECT FIDDIRECTORIES FROM TPRODUCTS WHERE FNUMBER='r'"), a);
    EXPECT_EQ(f.scalar("SELECT FIDDIRECTORIES FROM TPRODUCTS WHERE FNUMBER='s'"), "0");
    // A comma and a point both read as the decimal separator.
    EXPECT_EQ(f.scalar("SELECT FPRICE FROM TPRODUCTS WHERE FNUMBER='p'"), "12.5");
    EXPECT_EQ(f.scalar("SELECT FPRICE FROM TPRODUCTS WHERE FNUMBER='q'"), "12.5");
    EXPECT_EQ(f.installer->addedCount(), 4);
    EXPECT_EQ(f.view.results.back(), "Всего добавлено новых товаров: 4");
    // The result box opens with a rule of 72 dashes and the success line, ahead of the counts.
    EXPECT_EQ(f.view.results[0], std::string(72, '-'));
    EXPECT_EQ(f.view.results[1], "Обновление  успешно установлено");
    // Setting 0 takes the package's CreateDate.
    EXPECT_EQ(app::readConst(f.database, 0, false), "05.12.2026");
    EXPECT_TRUE(f.logHas("Добавлена товарная группа <A>"));
    EXPECT_TRUE(f.logHas("Добавлен новый товар <П>"));
    // lastupdate.log: cp1251 with CR LF.
    const std::string log = readFile(f.folders.lastUpdateLog());
    // cp1251 spends one byte per letter, so the 24 characters of the first line plus CR LF make 26
    // bytes.
    EXPECT_EQ(log.substr(0, 26), text::utf8ToCp1251("Загрузка прайс-листа ...\r\n"));

    // The same package again matches every product by code: nothing is added, four are updated,
    // there are still four rows, and the groups are reported as updated.
    ASSERT_TRUE(f.installXml(updateXml(kNested)));
    EXPECT_EQ(f.installer->addedCount(), 0);
    EXPECT_EQ(f.installer->updatedCount(), 4);
    EXPECT_TRUE(f.logHas("Обновлен товар <П>"));
    EXPECT_TRUE(f.logHas("Обновлена товарная группа <B>"));
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS"), "4");
}

TEST(Installer, FailedProductIsLoggedAndSkipped) {
    InstallFixture f;
    const std::string xml = updateXml(
        "<Update>" + product("ok", "Хороший", "1") + product("bad", "Плохой", "abc") +
        product("baddate", "Дата", "1", "<CreateDate>31.02.2026</CreateDate>") +
        product("attr", "Атрибут", "2", "<Attributes><A SetupId=\"999\">x</A></Attributes>") +
        "</Update>");
    // A bad price or date drops only its own product, and the install as a whole still succeeds.
    ASSERT_TRUE(f.installXml(xml));
    EXPECT_EQ(f.installer->addedCount(), 2);  // "ok", and "attr" before its attribute failed
    EXPECT_TRUE(f.logHas("Ошибка загрузки товара <Плохой> Неверная цена: abc"));
    // The product with the bad price leaves no row at all.
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FNUMBER='bad'"), "0");
}

TEST(Installer, WithoutPriceListOnlyNewsBannersAndDate) {
    InstallFixture f;
    ASSERT_TRUE(f.installXml(updateXml(kNested)));
    const std::string news =
        "<News><N><Id>10</Id><NewDate>01.12.2026</NewDate><Title>Первая</Title>"
        "<IntoText/><Text>Т</Text></N></News>"
        "<Banners><B><Id>3</Id><Name>Баннер</Name><StartDate>01.12.2026</StartDate>"
        "<EndDate/><Width>10</Width></B></Banners>";
    // With ModifyPrice "нет" the product element is ignored, so p keeps its name and all four
    // products stay visible.
    std::string xml =
        updateXml(news + "<Update>" + product("p", "Изменён", "99") + "</Update>", "нет");
    // The first 05.12.2026 is the head's CreateDate, so the new date reaches setting 0, while the
    // news and banner dates stay 01.12.2026.
    xml.replace(xml.find("05.12.2026"), 10, "06.12.2026");
    ASSERT_TRUE(f.installXml(xml));
    EXPECT_EQ(f.scalar("SELECT FNAME FROM TPRODUCTS WHERE FNUMBER='p'"), "П");
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FSTATE > 0"), "4");
    EXPECT_EQ(f.scalar("SELECT FTITLE FROM TNEWS WHERE FIDADM_NEWS=10"), "Первая");
    EXPECT_EQ(f.scalar("SELECT FNAME FROM TBANNERS WHERE FID=3"), "Баннер");
    // An empty EndDate reads back as empty.
    EXPECT_EQ(f.scalar("SELECT FENDDATE FROM TBANNERS WHERE FID=3"), "");
    EXPECT_EQ(app::readConst(f.database, 0, false), "06.12.2026");
    // newsAdded is true because news 10 was new.
    EXPECT_TRUE(f.installer->newsAdded());
}

TEST(Installer, OnlyAddedNewsAreLatestAndIdsAreNumbers) {
    InstallFixture f;
    auto item = [](const std::string& id, const std::string& title) {
        return "<N><Id>" + id + "</Id><NewDate>01.12.2026</NewDate><Title>" + title +
               "</Title></N>";
    };
    ASSERT_TRUE(
        f.installXml(updateXml("<News>" + item("1", "a") + item("2", "b") + "</News>", "нет")));
    // Both news items of the first install are marked as latest.
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TNEWS WHERE FSTATUS=1"), "2");
    // Re-sent news change their texts and leave every status alone.
    ASSERT_TRUE(f.installXml(updateXml("<News>" + item("2", "b2") + "</News>", "нет")));
    EXPECT_FALSE(f.installer->newsAdded());
    EXPECT_EQ(f.scalar("SELECT FTITLE FROM TNEWS WHERE FIDADM_NEWS=2"), "b2");
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TNEWS WHERE FSTATUS=1"), "2");
    // A new one becomes the only latest; an Id that is not a number never reaches the SQL text.
    ASSERT_TRUE(f.installXml(
        updateXml("<News>" + item("3", "c") + item("4) OR (1=1", "x") + "</News>", "нет")));
    // Only id 3 is left marked, so ids 1 and 2 lost the mark they got in the first install.
    EXPECT_EQ(f.scalar("SELECT LIST(FIDADM_NEWS) FROM TNEWS WHERE FSTATUS=1"), "3");
    EXPECT_TRUE(f.logHas("Ошибка загрузки новости <x> неверный номер: 4) OR (1=1"));
}

TEST(Installer, ManyAddedNewsSplitTheirLists) {
    InstallFixture f;
    std::string news = "<News>";
    // 3100 items, each with its own id, all added in one install.
    for (int i = 1; i <= 3100; ++i)
        news += "<N><Id>" + std::to_string(i) + "</Id><Title>n</Title></N>";
    ASSERT_TRUE(f.installXml(updateXml(news + "</News>", "нет"))) << f.installer->lastError();
    // Every one of them ends up marked as latest, so no id is lost however the installer splits
    // its lists.
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TNEWS WHERE FSTATUS=1"), "3100");
}

TEST(Installer, PicturesAndDescriptionsByProductCode) {
    InstallFixture f;
    const std::string jpeg = "\xFF\xD8\xFF\xE0 picture";
    // Member names are matched to product codes. Only the lower-case .jpg of an existing code
    // becomes a picture, the .inf becomes the description, and top100.txt lists codes in cp1251
    // with CR LF.
    ASSERT_TRUE(f.install(
        {{"update.xml", updateXml("<Update>" + product("ДР-1", "Дрель", "1") + "</Update>"), true},
         {"ДР-1.jpg", jpeg, true},
         {"ДР-1.JPG", "upper case is not a picture", true},
         {"нет.jpg", jpeg, true},
         {"ДР-1.inf", "<p>описание</p>", true},
         {"top100.txt", text::utf8ToCp1251("ДР-1\r\nнет\r\n"), false}}));
    EXPECT_EQ(readFile(f.folders.productImages() / "ДР-1.jpg"), jpeg);
    EXPECT_FALSE(fs::exists(f.folders.productImages() / "ДР-1.JPG"));
    EXPECT_FALSE(fs::exists(f.folders.productImages() / "нет.jpg"));
    // A picture for an unknown code is logged and not written.
    EXPECT_TRUE(f.logHas("Не найден товар для картинки с названием <нет.jpg>"));
    EXPECT_EQ(f.scalar("SELECT FPICTURE FROM TPRODUCTS WHERE FNUMBER='ДР-1'"), "ДР-1.jpg");
    EXPECT_EQ(f.scalar("SELECT FANNOTATION FROM TPRODUCTS WHERE FNUMBER='ДР-1'"), "ДР-1.inf");
    // The code listed in top100.txt gets its mark; the unknown code "нет" in the list has no row
    // to mark.
    EXPECT_EQ(f.scalar("SELECT FTOP100 FROM TPRODUCTS WHERE FNUMBER='ДР-1'"), "1");
    struct stat st;
    ASSERT_EQ(stat((f.folders.productImages() / "ДР-1.jpg").c_str(), &st), 0);
    // Files written from a package get mode 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(Installer, NamesFromThePackageStayInsideTheirFolders) {
    InstallFixture f;
    const std::string pic = embeddedPictureText("TPngImage", "\x89PNG\r\n\x1A\n-data", false);
    // Every place a name can come from is tried: a group image, a product code, news image names,
    // a banner image name, and both FileName and DestinationDir of the extra files.
    const std::string body =
        "<Update>" + group("G", 1, "<Img>../../evil.png</Img><Img_Src>" + pic + "</Img_Src>") +
        product("../../x", "Злой", "1") + kClose +
        "</Update>"
        "<News><N><Id>1</Id><Title>t</Title><ImgCount>1000000000</ImgCount><Img_Src0>" +
        pic + "</Img_Src0><Img_Name0>/tmp/abs.png</Img_Name0><Img_Src1>" + pic +
        "</Img_Src1><Img_Name1>NewsImages/ok.png</Img_Name1></N></News>"
        "<Banners><B><Id>1</Id><Name>b</Name><ImageName>..\\up.png</ImageName><Img_Src>" +
        pic +
        "</Img_Src></B></Banners>"
        "<Files><F><FileName>c:\\dir\\.hidden</FileName><DestinationDir>d</DestinationDir></F>"
        "<F><FileName>a.txt</FileName><DestinationDir>..\\..</DestinationDir></F>"
        "<F><FileName>sub/missing.txt</FileName><DestinationDir>d</DestinationDir></F></Files>";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(f.install({{"update.xml", updateXml(body, "да", "4"), true},
                           {"../../x.jpg", "j", true},
                           {"a.txt", "a", true}}))
        << f.installer->lastError();
    // ImgCount claims a billion images; finishing within the bound shows that the claimed count is
    // not walked.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(20));  // ImgCount is no loop
    // A refused name is logged and skipped, and the install still succeeds.
    for (const char* line :
         {"Недопустимое имя файла <../../evil.png>", "Недопустимое имя файла </tmp/abs.png>",
          "Недопустимое имя файла <..\\up.png>", "Недопустимое имя файла <../../x.jpg>",
          "Недопустимое имя файла <..\\..>", "Не найден файл <missing.txt> в архиве"})
        EXPECT_TRUE(f.logHas(line)) << line;
    // The accepted news image name lands in the news images folder.
    EXPECT_TRUE(fs::exists(f.folders.newsImages() / "ok.png"));
    // Nothing was written outside the program folder's own folders.
    EXPECT_FALSE(fs::exists(f.dir.path() / "evil.png"));
    EXPECT_FALSE(fs::exists(f.dir.path() / "x.jpg"));
    EXPECT_FALSE(fs::exists(f.folders.html() / "up.png"));
    EXPECT_FALSE(fs::exists("/tmp/abs.png"));
    // The refused group image leaves the group's picture data empty.
    EXPECT_EQ(f.scalar("SELECT FDATA FROM TDIRECTORIES WHERE FNAME='G'"), "");
}

TEST(Installer, LinksAreReplacedNotFollowed) {
    InstallFixture f;
    fs::create_directories(f.folders.productImages());
    const fs::path outside = f.dir.path() / "outside.txt";
    { std::ofstream(outside) << "keep"; }
    // A link to a file outside the folder stands where the picture will go.
    fs::create_symlink(outside, f.folders.productImages() / "К1.jpg");
    ASSERT_TRUE(f.install(
        {{"update.xml", updateXml("<Update>" + product("К1", "к", "1") + "</Update>"), true},
         {"К1.jpg", "new", true}}));
    // The rename replaced the link itself, so the outside file keeps its text and the target is
    // now a plain file.
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_FALSE(fs::is_symlink(f.folders.productImages() / "К1.jpg"));
    EXPECT_EQ(readFile(f.folders.productImages() / "К1.jpg"), "new");
}

TEST(Installer, ExtraFilesAndProgramInstaller) {
    InstallFixture f;
    const std::string files =
        "<Files><F><FileName>docs\\readme.txt</FileName><DestinationDir>Документы</"
        "DestinationDir></F></Files>";
    ASSERT_TRUE(f.install(
        {{"update.xml", updateXml(files, "нет", "4"), true}, {"readme.txt", "прочти", true}}));
    // The archive member is found by the last part of FileName, readme.txt, and written under
    // home/Files/DestinationDir.
    EXPECT_EQ(readFile(f.folders.home / "Files" / "Документы" / "readme.txt"), "прочти");
    ASSERT_EQ(f.installer->unpackedFiles().size(), 1u);
    // The unpacked list records DestinationDir and the base name joined by a backslash.
    EXPECT_EQ(f.installer->unpackedFiles()[0], "Документы\\readme.txt");

    const std::string app = "<AppUpdateFile>zt-upd-1.1.exe</AppUpdateFile>";
    // UpdateType 2 with AppUpdateFile in the head unpacks the named member into AppUpdates.
    ASSERT_TRUE(f.install(
        {{"update.xml", updateXml("", "нет", "2", app), true}, {"zt-upd-1.1.exe", "MZ", true}}));
    EXPECT_EQ(readFile(f.folders.appUpdates() / "zt-upd-1.1.exe"), "MZ");
    EXPECT_TRUE(f.logHas("Обновление программы успешно распаковано и готово к установке ..."));
    struct stat st;
    ASSERT_EQ(stat((f.folders.appUpdates() / "zt-upd-1.1.exe").c_str(), &st), 0);
    // The program installer is written without execute bits.
    EXPECT_EQ(st.st_mode & 0111, 0u);

    // A refused installer name, and a missing AppUpdates folder, fail the installation.
    EXPECT_FALSE(f.install(
        {{"update.xml", updateXml("", "нет", "2", "<AppUpdateFile>..\\zt.exe</AppUpdateFile>"),
          true}}));
    // A refused installer name is a fatal error, reported through lastError.
    EXPECT_EQ(f.installer->lastError(), "Недопустимое имя файла <..\\zt.exe>");
    fs::remove_all(f.folders.appUpdates());
    EXPECT_FALSE(f.install(
        {{"update.xml", updateXml("", "нет", "2", app), true}, {"zt-upd-1.1.exe", "MZ", true}}));
    // With AppUpdates gone, the install fails instead of creating the folder.
    EXPECT_FALSE(fs::exists(f.folders.appUpdates()));
}

// A fatal error anywhere leaves the catalogue, its visibility and setting 0 as they were.
TEST(Installer, FatalErrorsRollBackTheWholePackage) {
    // Each case names the package and the exact error it must report.
    struct Case {
        const char* what;
        std::vector<PackageFile> files;
        const char* error;
    };
    const std::string head = "<Update>" + group("Новая", 5) + product("new", "Новый", "1");
    // The damaged-member case fails only after the price list has been read, so it shows that the
    // rollback also undoes work already done.
    const Case cases[] = {
        {"close without open group",
         {{"update.xml", updateXml(head + kClose + kClose + "</Update>"), true}},
         "Ошибка структуры прайс-листа: закрытие группы без открытой группы"},
        {"damaged member after the price list",
         {{"update.xml", updateXml(head + kClose + "</Update>"), true},
          {"new.jpg", "not enciphered", false}},
         "Invalid file format"},
        {"missing required element",
         {{"update.xml", "<Data><CreateDate>1</CreateDate></Data>", true}},
         "В файле update.xml нет элемента <UpdateVer>"},
        {"cp1251 under a UTF-8 declaration",
         {{"update.xml", text::utf8ToCp1251(updateXml(head + kClose + "</Update>")), true}},
         "Недопустимые символы в кодировке utf-8"},
        {"update.xml not enciphered",
         {{"update.xml", "0123456789abc", false}},
         "Invalid file format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallFixture f;
        // Each case starts from a catalogue with kNested installed: four visible products and the
        // two visible groups A and B.
        ASSERT_TRUE(f.installXml(updateXml(kNested)));
        ASSERT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FSTATE > 0"), "4");
        EXPECT_FALSE(f.install(c.files));
        EXPECT_EQ(f.installer->lastError(), c.error);
        EXPECT_EQ(f.view.results.back(), c.error);
        // The error line comes right after the failure heading in the result box.
        EXPECT_EQ(f.view.results[f.view.results.size() - 2], "Ошибка выполнения обновления!");
        EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FSTATE > 0"), "4");
        EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TDIRECTORIES WHERE FVISIBLE = 1"), "2");
        // The product the failed package brought is gone, and no extra group is visible.
        EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FNUMBER = 'new'"), "0");
        EXPECT_EQ(app::readConst(f.database, 0, false), "05.12.2026");
        // lastupdate.log is still written when the install fails.
        EXPECT_TRUE(fs::exists(f.folders.lastUpdateLog()));
    }
}

TEST(Installer, MemberOverTheCapFailsWhileInflating) {
    InstallFixture f;
    // 1 << 20 is 1048576 bytes, and the XML comment below is 2 << 20 characters on its own, twice
    // the cap.
    f.limits.maxMemberBytes = 1 << 20;
    EXPECT_FALSE(f.install({{"update.xml",
                             updateXml("<Update>" + product("a", "a", "1") + "</Update>" + "<!--" +
                                       std::string(2 << 20, 'x') + "-->"),
                             true}}));
    EXPECT_EQ(f.installer->lastError(),
              "Файл <update.xml> в архиве больше допустимого размера (1 Мб)");
    // Product a comes before the oversized part yet is not added: the size is checked while the
    // member is inflated, before the XML is read.
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS"), "0");
}

TEST(Installer, PriceExportBothMethodsGiveTheSameBytes) {
    InstallFixture f;
    // Attributes of the export columns, one listed even when empty.
    for (const char* sql :
         {"INSERT INTO TATTRSETUP (FID, FNAME, FATTRTYPE) VALUES (20, 'Кол-во', 10)",
          "INSERT INTO TATTRSETUP (FID, FNAME, FATTRTYPE, FVISIBLE_EMPTY) VALUES (21, 'НДС', 10, "
          "1)",
          "INSERT INTO TATTRSETUP (FID, FNAME, FATTRTYPE) VALUES (22, 'НДС', 10)",
          "INSERT INTO TATTRSETUP (FID, FNAME, FATTRTYPE) VALUES (23, 'Годен до', 5)"}) {
        db::Statement(f.database, sql).execute();
    }
    // commitRetaining makes the attribute rows visible to the installer's work.
    f.database.defaultTransaction().commitRetaining();
    // Setting -9992 turns the export on and -9991 names its file; the drive-letter path is mapped
    // under home, as ExportPathsFromTheSetting shows.
    app::writeConst(f.database, -9992, "да", true);
    app::writeConst(f.database, -9991, "c:\\выгрузка\\price.txt", true);
    const std::string attrs =
        "<Attributes><A SetupId=\"2\">Завод</A><A SetupId=\"20\">5</A>"
        "<A SetupId=\"22\">18%</A><A SetupId=\"23\">2027</A></Attributes>";
    const std::string body = "<Update>" + group("Б", 2) + product("b1", "Второй", "7,5", attrs) +
                             kClose + group("А", 1) + product("a2", "Ноль", "0") +
                             product("a1", "Первый", "10", attrs) + group("Вложенная", 1) +
                             product("n1", "Вложенный", "1") + kClose + kClose +
                             product("root", "В корне", "3") + "</Update>";
    ASSERT_TRUE(f.installXml(updateXml(body))) << f.installer->lastError();
    const std::string file = readFile(f.folders.home / "выгрузка" / "price.txt");
    const std::string expected = text::utf8ToCp1251(
        "a1;Первый;Завод;10;5;;;;\r\n"
        "n1;Вложенный;;1;;;;;\r\n"
        "b1;Второй;Завод;7,5;5;;;;\r\n");
    // Groups go by Order, so А (1) precedes Б (2) even though Б comes first in the package. a2,
    // with price 0, and the root product are left out, and n1 follows a1 inside А.
    EXPECT_EQ(file, expected);
    for (auto method : {PriceExportMethod::Joined, PriceExportMethod::PerProduct}) {
        app::ClientProfile profile;
        profile.discountType = 1;
        profile.discount = 10;
        const std::string text = buildPriceExport(f.database, nullptr, profile, method);
        // Discount type 1 with 10 takes ten percent off: 10 gives 9, 1 gives 0,9 and 7,5 gives
        // 6,75, written with a decimal comma.
        EXPECT_EQ(text, text::utf8ToCp1251("a1;Первый;Завод;9;5;;;;\r\nn1;Вложенный;;0,9;;;;;\r\n"
                                           "b1;Второй;Завод;6,75;5;;;;\r\n"));
    }
    // With a default profile, the export matches byte for byte the file the install wrote.
    EXPECT_EQ(buildPriceExport(f.database, nullptr, {}, PriceExportMethod::PerProduct), expected);
}

TEST(Installer, ExportPathsFromTheSetting) {
    const fs::path home = "/opt/z";
    // A drive letter is dropped and the rest is placed under home with backslashes turned into
    // separators. An absolute Unix path stays as it is, and a bare name goes under home.
    EXPECT_EQ(exportPath("c:\\price.txt", home), "/opt/z/price.txt");
    EXPECT_EQ(exportPath("D:\\обмен\\p.txt", home), "/opt/z/обмен/p.txt");
    EXPECT_EQ(exportPath("/var/tmp/p.txt", home), "/var/tmp/p.txt");
    EXPECT_EQ(exportPath("p.txt", home), "/opt/z/p.txt");
}
