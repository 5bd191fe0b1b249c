// The C++ side of the automation layer for servers: `DispatchBase` turns a static type
// information table and one virtual member call into a complete dispatch object (names
// without regard to case, member kinds, argument counts, coercion to declared types,
// references held during a call, re-entry refused, calls from other threads refused, and no
// exception ever crossing the C boundary).
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kv_object.h"
#include "kvauto.h"

namespace kvauto {

class DispatchBase : public KvDispatch {
  public:
    // source: the name put into error information (the ProgID).
    DispatchBase(const KvTypeInfo& info, std::string source);
    virtual ~DispatchBase();
    DispatchBase(const DispatchBase&) = delete;
    DispatchBase& operator=(const DispatchBase&) = delete;

    uint32_t AddRef();
    uint32_t Release();
    const KvTypeInfo& Info() const { return info_; }
    // True while a member call is running (re-entrant calls are refused meanwhile).
    bool Busy() const { return busy_; }

  protected:
    // One member call with its arguments already coerced to the declared types, in call order.
    // A property get fills result; a put has the new value as args[0]. Throw to fail: an
    // Error keeps its status in the error information, any other exception becomes
    // KV_E_EXCEPTION with its text (UTF-8).
    virtual void InvokeMember(const KvMemberInfo& member, uint16_t flags,
                              std::vector<Variant>& args, Variant& result) = 0;

  private:
    KvStatus GetIDOfName(const char16_t* name, uint32_t length, int32_t* id);
    KvStatus Invoke(int32_t id, uint16_t flags, KvVariant* args, uint32_t argCount,
                    KvVariant* result, KvErrorInfo* err, uint32_t* argErr);
    const KvMemberInfo* Member(int32_t id) const;

    static const KvDispatchVtbl kVtbl;
    const KvTypeInfo& info_;
    std::string source_;
    std::atomic<uint32_t> refs_{1};
    std::thread::id owner_;
    bool busy_ = false;
};

// The text of an exception for error information (UTF-8).
void FillError(KvErrorInfo* err, KvStatus code, const std::string& source, const std::string& text);

}  // namespace kvauto
