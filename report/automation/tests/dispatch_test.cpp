// The dispatch checks every server gets from DispatchBase, shown on a small test class.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <thread>

#include "kv_server.h"

using kvauto::Object;
using kvauto::Variant;

namespace {

const KvParamInfo kAddParams[] = {{"A", KV_VT_I4, 0, nullptr}, {"B", KV_VT_I4, 0, nullptr}};
const KvParamInfo kEchoParams[] = {{"Row", KV_VT_I4, KV_PARAM_BYREF, nullptr},
                                   {"Text", KV_VT_STR, KV_PARAM_BYREF, nullptr}};
const KvMemberInfo kMembers[] = {
    {1, "Caption", KV_KIND_PROPERTY, KV_VT_STR, 0, nullptr, "a text"},
    {2, "Add", KV_KIND_METHOD, KV_VT_I4, 2, kAddParams, "sum of two integers"},
    {3, "Hook", KV_KIND_METHOD, KV_VT_EMPTY, 0, nullptr, "runs the test's hook"},
    {4, "Echo", KV_KIND_METHOD, KV_VT_STR, 2, kEchoParams, nullptr},
    {5, "Flag", KV_KIND_PROPERTY, KV_VT_BOOL, 0, nullptr, nullptr},
};
const KvTypeInfo kInfo = {"Test",  nullptr, {},        1,       0,      1033,    "Sample",
                          nullptr, {},      "ISample", nullptr, {},     nullptr, nullptr,
                          {},      5,       kMembers,  0,       nullptr};

int g_live = 0;

class Sample : public kvauto::DispatchBase {
  public:
    Sample() : DispatchBase(kInfo, "Test.Sample") { ++g_live; }
    ~Sample() override { --g_live; }
    std::function<void()> hook;
    Variant caption;
    Variant flag = Variant::Bool(false);

  protected:
    void InvokeMember(const KvMemberInfo& m, uint16_t flags, std::vector<Variant>& args,
                      Variant& result) override {
        switch (m.dispid) {
            case 1:
                if (flags == KV_DISPATCH_PROPERTYPUT)
                    caption = args[0];
                else
                    result = caption;
                break;
            case 2:
                result = Variant::Int(args[0].toInt() + args[1].toInt());
                break;
            case 3:
                if (hook) hook();
                break;
            case 4:
                result = Variant::Text(args[0].toText() + ":" + args[1].toText());
                break;
            case 5:
                if (flags == KV_DISPATCH_PROPERTYPUT)
                    flag = args[0];
                else
                    result = flag;
                break;
        }
    }
};

Object NewSample(Sample** raw = nullptr) {
    auto* s = new Sample;
    if (raw) *raw = s;
    return Object(s);
}

// Names are found without regard to case; unknown names and wrong counts fail by status.
TEST(KvDispatch, NamesCountsAndCoercion) {
    Object o = NewSample();
    EXPECT_EQ(o.idOf("add"), 2);
    EXPECT_EQ(o.idOf("CAPTION"), 1);
    try {
        o.idOf("Subtract");
        FAIL() << "unknown name accepted";
    } catch (const kvauto::Error& e) {
        EXPECT_EQ(e.status(), KV_E_UNKNOWNNAME);
    }
    EXPECT_EQ(o.call("Add", {Variant::Text("40"), Variant::Double(2)}).toInt(), 42);
    std::vector<Variant> one{Variant::Int(1)};
    EXPECT_EQ(o.invoke("Add", KV_DISPATCH_METHOD, one, nullptr, nullptr), KV_E_BADPARAMCOUNT);
    std::vector<Variant> bad{Variant::Int(1), Variant::Text("two")};
    std::string text;
    EXPECT_EQ(o.invoke("Add", KV_DISPATCH_METHOD, bad, nullptr, &text), KV_E_TYPEMISMATCH);
    EXPECT_NE(text.find("argument 2"), std::string::npos) << text;
    // A method is not a property, a property is read with method|get as late binders send.
    std::vector<Variant> none;
    EXPECT_EQ(o.invoke("Add", KV_DISPATCH_PROPERTYGET, none, nullptr, nullptr),
              KV_E_MEMBERNOTFOUND);
    o.set("Flag", Variant::Int(7));  // Boolean from non-zero
    EXPECT_EQ(o.get("Flag").raw()->u.boolVal, -1);
    Variant r;
    EXPECT_EQ(o.invoke("flag", KV_DISPATCH_METHOD | KV_DISPATCH_PROPERTYGET, none, &r, nullptr),
              KV_S_OK);
    EXPECT_TRUE(r.toBool());
    o.set("Caption", Variant::Text("Отчёт €"));
    EXPECT_EQ(o.get("caption").toText(), "Отчёт €");
}

// By-reference arguments as the grid's print steps pass them.
TEST(KvDispatch, ByReferenceArguments) {
    Object o = NewSample();
    Variant row = Variant::Int(3), text = Variant::Text("ячейка");
    EXPECT_EQ(o.call("Echo", {Variant::Ref(row), Variant::Ref(text)}).toText(), "3:ячейка");
}

// A call from a member's own timer or hook is refused as busy; the object stays alive when
// the client releases it from inside a call.
TEST(KvDispatch, ReentryIsRefusedAndReleaseWaitsForTheCall) {
    Sample* raw = nullptr;
    Object o = NewSample(&raw);
    const int before = g_live;
    KvStatus inner = KV_S_OK;
    std::string innerText;
    raw->hook = [&] {
        std::vector<Variant> none;
        Variant r;
        inner = o.invoke("Caption", KV_DISPATCH_PROPERTYGET, none, &r, &innerText);
        KvDispatch* d = o.raw();
        kv_dispatch_release(d);  // the client's last reference goes while the call runs
        EXPECT_EQ(g_live, before);
    };
    o.call("Hook");
    EXPECT_EQ(inner, KV_E_BUSY);
    EXPECT_NE(innerText.find("busy"), std::string::npos);
    EXPECT_EQ(g_live, before - 1);  // deleted when the call returned
    new (&o) Object();              // its reference was released by hand above
}

// Calls from a thread other than the creator's fail with "wrong thread".
TEST(KvDispatch, OtherThreadIsRefused) {
    Object o = NewSample();
    KvStatus st = KV_S_OK, idSt = KV_S_OK;
    std::thread t([&] {
        std::vector<Variant> none;
        Variant r;
        std::string text;
        st = o.invoke("Caption", KV_DISPATCH_PROPERTYGET, none, &r, &text);
        int32_t id;
        idSt = kv_dispatch_get_id(o.raw(), u"Caption", 7, &id);
    });
    t.join();
    EXPECT_EQ(st, KV_E_WRONGTHREAD);
    EXPECT_EQ(idSt, KV_E_WRONGTHREAD);
}

// Failures raised by a member reach the client as an exception status with the text.
TEST(KvDispatch, MemberFailureCarriesText) {
    Sample* raw = nullptr;
    Object o = NewSample(&raw);
    raw->hook = [] { throw std::runtime_error("Файл не найден"); };
    try {
        o.call("Hook");
        FAIL();
    } catch (const kvauto::Error& e) {
        EXPECT_EQ(e.status(), KV_E_EXCEPTION);
        EXPECT_STREQ(e.what(), "Файл не найден");
    }
}

}  // namespace
