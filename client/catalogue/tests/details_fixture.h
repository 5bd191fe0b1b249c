// A copy of the demo catalogue with one group of products made for the details panels: their
// attribute values, picture and description names are set by the test, and the list of that
// group is opened as the window opens a group.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app_services.h"
#include "database.h"
#include "sql_dataset.h"
#include "statement.h"
#include "statements.h"
#include "support/test_support.h"
#include "text/cp1251.h"

namespace zentra::catalogue::testing {

class DetailsFixture {
  public:
    DetailsFixture() {
        zentra::testing::copyTemplateDatabase("demo", home);
        folders.home = home.path();
        std::filesystem::create_directories(folders.productImages());
        std::filesystem::create_directories(folders.productTexts());
        db::ConnectParams p;
        p.database = folders.database().string();
        db.open(p);
        // Only the attribute values a test stores are shown.
        db.executeImmediate("UPDATE TATTRSETUP SET FVISIBLE_EMPTY = 0");
        db::Statement g(db, catalogue::sql::qInsertDir.select);
        g.setParam("pParent", db::Value(0));
        g.setParam("pNAME", db::Value(std::string("Проверка")));
        g.setParam("pDirType", db::Value(0));
        g.setParam("pBEGDATE", db::Value(text::Date::fromYmd(2020, 1, 1)));
        g.setParam("pENDDATE", db::Value());
        g.setParam("pVISIBLE", db::Value(1));
        g.setParam("pORDER", db::Value(99));
        g.setParam("pCOMMENTS", db::Value(std::string()));
        g.execute();
        g.fetch();
        group = g.value(0).toInt();
        db.defaultTransaction().commitRetaining();
    }

    // Adds a product to the group; returns its FID.
    long long addProduct(const std::string& code, const std::string& name, double price = 100) {
        db::Statement st(db, catalogue::sql::qInsertProduct.select);
        st.setParam("FIDDIRECTORIES", db::Value(group));
        st.setParam("FNUMBER", db::Value(code));
        st.setParam("FNAME", db::Value(name));
        st.setParam("FState", db::Value(1));
        st.setParam("FPRICE", db::Value(price));
        st.setParam("FCREATEDATE", db::Value(text::Date::fromYmd(2026, 3, 4)));
        st.setParam("FUPDATEDATE", db::Value(text::Date::fromYmd(2026, 5, 6)));
        st.setParam("FANALOGGROUP", db::Value(std::string()));
        st.setParam("FCLIENTGROUPID", db::Value(0));
        st.setParam("FCERTIFICATION", db::Value(std::string()));
        st.setParam("FNEW", db::Value(0));
        st.execute();
        st.fetch();
        const long long id = st.value(0).toInt();
        db.defaultTransaction().commitRetaining();
        return id;
    }
    void setAttribute(long long product, int attribute, const std::string& value) {
        db::Statement st(db, catalogue::sql::kUpdateAttribute);
        st.setParam("PFIDPRODUCTS", db::Value(product));
        st.setParam("PFIDATTRSETUP", db::Value(attribute));
        st.setParam("PFVALUE", db::Value(value));
        st.execute();
        db.defaultTransaction().commitRetaining();
    }
    void run(const std::string& sql) {
        db.executeImmediate(sql);
        db.defaultTransaction().commitRetaining();
    }
    // A value as another connection reads it from the database file.
    db::Value stored(const std::string& sql) {
        db::Database other;
        db::ConnectParams p;
        p.database = folders.database().string();
        other.open(p);
        db::Statement st(other, sql);
        return st.executeScalar();
    }
    static void write(const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // The group's list, as the window's product list holds it.
    data::SqlDataSet& openGroup() {
        list = std::make_unique<data::SqlDataSet>(db);
        list->setSelectSql(std::string(catalogue::sql::kProductColumns) + "GET_DIR_PRODUCTS('', " +
                           std::to_string(group) + ", 0, 0, '') ORDER BY FID");
        list->setModifySql(std::string(catalogue::sql::kProductsModify));
        list->open();
        return *list;
    }
    bool moveToProduct(long long id) {
        for (list->first(); !list->eof(); list->next())
            if (list->value("FID").toInt() == id) return true;
        return false;
    }

    zentra::testing::TempDir home;
    app::ProgramFolders folders;
    db::Database db;
    long long group = 0;
    std::unique_ptr<data::SqlDataSet> list;
};

}  // namespace zentra::catalogue::testing
