// The file registry: entries written atomically into the writable folder, the search order,
// foreign entries left alone, class-not-registered; and the handle registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kv_object.h"
#include "support/test_support.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes an entry (answers the status).
KvStatus Write(const std::string& progId, const std::string& server);

KvClassEntry Entry(const std::string& progId, const std::string& server) {
    KvClassEntry e{};
    std::snprintf(e.progId, sizeof e.progId, "%s", progId.c_str());
    std::snprintf(e.clsid, sizeof e.clsid, "{11111111-2222-3333-4444-555555555555}");
    std::snprintf(e.description, sizeof e.description, "Класс");
    std::snprintf(e.server, sizeof e.server, "%s", server.c_str());
    std::snprintf(e.threadingModel, sizeof e.threadingModel, "Apartment");
    return e;
}

KvStatus Write(const std::string& progId, const std::string& server) {
    const KvClassEntry e = Entry(progId, server);
    return kv_registry_write(&e);
}

class KvRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("KVAUTO_REGISTRY", (dir.path() / "reg").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir.path() / "xdg").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KVAUTO_REGISTRY");
        unsetenv("XDG_CONFIG_HOME");
    }
    zentra::testing::TempDir dir;
};

TEST_F(KvRegistry, WriteFindListRemove) {
    const std::string server = dir.file("server.so");
    std::ofstream(server) << "x";
    ASSERT_EQ(Write("Test.Thing", server), KV_S_OK);
    const std::string text = ReadFile(dir.file("reg/Test.Thing.ini"));
    EXPECT_EQ(text,
              "[Class]\nProgID=Test.Thing\nCLSID={11111111-2222-3333-4444-555555555555}\n"
              "Description=Класс\nServer=" +
                  server + "\nThreadingModel=Apartment\nTypeLib=\nTypeLibVersion=\n");
    KvClassEntry found{};
    ASSERT_EQ(kv_registry_find("Test.Thing", &found), KV_S_OK);
    EXPECT_STREQ(found.server, server.c_str());

    // An entry naming another file is foreign: removing "our" server leaves it alone.
    EXPECT_EQ(kv_registry_remove("Test.Thing", "/bin/sh"), KV_S_FALSE);
    EXPECT_EQ(kv_registry_find("Test.Thing", &found), KV_S_OK);
    // The same file under another spelling is ours.
    EXPECT_EQ(kv_registry_remove("Test.Thing", (dir.path() / "." / "server.so").c_str()), KV_S_OK);
    EXPECT_EQ(kv_registry_find("Test.Thing", &found), KV_E_CLASSNOTREG);
}

// $KVAUTO_REGISTRY wins over the user's folder; a ProgID that is not a plain name is never
// turned into a path.
TEST_F(KvRegistry, SearchOrderAndHostileNames) {
    std::filesystem::create_directories(dir.path() / "xdg/kvauto/classes");
    std::ofstream(dir.path() / "xdg/kvauto/classes/Test.Two.ini")
        << "[Class]\nProgID=Test.Two\nServer=/user/one.so\n";
    KvClassEntry e{};
    ASSERT_EQ(kv_registry_find("Test.Two", &e), KV_S_OK);
    EXPECT_STREQ(e.server, "/user/one.so");
    ASSERT_EQ(Write("Test.Two", "/first/two.so"), KV_S_OK);
    ASSERT_EQ(kv_registry_find("Test.Two", &e), KV_S_OK);
    EXPECT_STREQ(e.server, "/first/two.so");

    std::vector<std::string> listed;
    kv_registry_list(
        [](const KvClassEntry* en, void* ctx) {
            static_cast<std::vector<std::string>*>(ctx)->push_back(en->server);
        },
        &listed);
    EXPECT_EQ(listed, std::vector<std::string>{"/first/two.so"});

    for (const char* bad : {"../etc/passwd", "a/b", "", ".hidden"})
        EXPECT_EQ(kv_registry_find(bad, &e), KV_E_CLASSNOTREG) << bad;
    EXPECT_EQ(Write("../x", "/s.so"), KV_E_INVALIDARG);
}

// A package's entry names its server relative to the entry's folder: found from wherever the
// package was unpacked.
TEST_F(KvRegistry, RelativeServerPathFollowsTheEntry) {
    const auto classes = dir.path() / "reg";
    std::filesystem::create_directories(classes);
    std::ofstream(classes / "Test.Packaged.ini")
        << "[Class]\nProgID=Test.Packaged\nCLSID={11111111-2222-3333-4444-555555555555}\n"
           "Server=../../../lib/zentra/Server.ocx\n";
    KvClassEntry e;
    ASSERT_EQ(kv_registry_find("Test.Packaged", &e), KV_S_OK);
    EXPECT_EQ(std::string(e.server),
              (dir.path().parent_path().parent_path() / "lib/zentra/Server.ocx")
                  .lexically_normal()
                  .string());
}

TEST_F(KvRegistry, CreateFailsClearly) {
    try {
        kvauto::Object::create("No.Such.Class");
        FAIL();
    } catch (const kvauto::Error& e) {
        EXPECT_EQ(e.status(), KV_E_CLASSNOTREG);
        EXPECT_NE(std::string(e.what()).find("No.Such.Class"), std::string::npos);
    }
    ASSERT_EQ(Write("Test.Broken", dir.file("missing.so")), KV_S_OK);
    try {
        kvauto::Object::create("Test.Broken");
        FAIL();
    } catch (const kvauto::Error& e) {
        EXPECT_EQ(e.status(), KV_E_LOADFAILED);
        EXPECT_NE(std::string(e.what()).find("missing.so"), std::string::npos) << e.what();
    }
}

// Handles are small integers tied to a kind; freed handles and wrong kinds give nothing.
TEST(KvHandles, KindAndLifetime) {
    int a = 1, b = 2;
    const int32_t ha = kv_handle_new(&a, 7), hb = kv_handle_new(&b, 8);
    ASSERT_GT(ha, 0);
    ASSERT_NE(ha, hb);
    EXPECT_EQ(kv_handle_get(ha, 7), &a);
    EXPECT_EQ(kv_handle_get(ha, 8), nullptr);
    EXPECT_EQ(kv_handle_free(ha), KV_S_OK);
    EXPECT_EQ(kv_handle_get(ha, 7), nullptr);
    EXPECT_EQ(kv_handle_free(ha), KV_S_FALSE);
    EXPECT_EQ(kv_handle_new(nullptr, 7), 0);
    const int32_t hc = kv_handle_new(&a, 7);
    EXPECT_NE(hc, ha);  // not reused at once
    kv_handle_free(hb);
    kv_handle_free(hc);
}

}  // namespace
