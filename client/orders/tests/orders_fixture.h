// A fresh empty catalogue with a few groups and products of our own, for the basket and order
// tests: an ordinary group, a special-offer group (type 1) and products priced 100.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/database.h"
#include "db/statement.h"
#include "support/test_support.h"

namespace zentra::orders::testing {

// Each test gets its own copy of the empty template database in a temporary folder, so no test
// sees another's rows.
class OrdersDb : public ::testing::Test {
  protected:
    void SetUp() override {
        db::ConnectParams p;
        // dir is declared before database, so the connection is destroyed before the folder
        // holding its file.
        p.database = zentra::testing::copyTemplateDatabase("empty", dir);
        database.open(p);
        ordinary = addGroup("Обычные", 0);
        special = addGroup("Спецпредложение", 1);
    }

    // Returns the first column of the first row as an integer, as used for COUNT(*) checks.
    long long scalar(const std::string& sql) {
        db::Statement st(database, sql);
        return st.executeScalar().toInt();
    }
    double real(const std::string& sql) {
        db::Statement st(database, sql);
        return st.executeScalar().toDouble();
    }
    // commitRetaining makes the change visible to other connections while the default transaction
    // stays open for the next statements.
    void exec(const std::string& sql) {
        db::Statement st(database, sql);
        st.execute();
        database.defaultTransaction().commitRetaining();
    }

    // Adds a visible top-level group (FPARENT 0) starting 2020-01-01 and returns the FID that
    // RETURNING hands back; SetUp passes type 1 for the special-offer group.
    int addGroup(const std::string& name, int type) {
        db::Statement st(database,
                         "INSERT INTO TDIRECTORIES (FNAME, FPARENT, FDIRTYPE, FBEGDATE, FVISIBLE) "
                         "VALUES (:N, 0, :T, '2020-01-01', 1) RETURNING FID");
        st.setParam("N", name);
        st.setParam("T", type);
        st.execute();
        EXPECT_TRUE(st.fetch());
        return static_cast<int>(st.value(0).toInt());
    }

    // The state defaults to 1 and the name is "Товар " followed by the code; returns the new FID.
    int addProduct(int group, const std::string& code, double price, int state = 1) {
        db::Statement st(database,
                         "INSERT INTO TPRODUCTS (FIDDIRECTORIES, FNUMBER, FNAME, FSTATE, FPRICE) "
                         "VALUES (:G, :C, :N, :S, :P) RETURNING FID");
        st.setParam("G", group);
        st.setParam("C", code);
        st.setParam("N", "Товар " + code);
        st.setParam("S", state);
        st.setParam("P", price);
        st.execute();
        EXPECT_TRUE(st.fetch());
        return static_cast<int>(st.value(0).toInt());
    }

    zentra::testing::TempDir dir;
    db::Database database;
    // Ids of the two groups made in SetUp; zero before it runs.
    int ordinary = 0, special = 0;
};

}  // namespace zentra::orders::testing
