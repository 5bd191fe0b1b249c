// The fusion of instruction sequences: when a run starts, the first instruction of each common
// sequence (assignments of arithmetic, compare-and-jump, FOR steps, call set-up and whole
// external calls, element reads and stores, the exchange of two elements) gets a fused form
// that the interpreter loop runs in one dispatch. Only the marking lives here; the loop in
// machine.cpp runs the forms and falls back to the plain instruction when a guard fails.
#include <atomic>
#include <cassert>
#include <cmath>
#include <memory>

#include "machine.h"
#include "machine_forms.h"
#include "text/cp1251.h"

namespace zentra::script {

// A number operand at instruction i for a fused form: PUSH of a number or MOVD of a scalar
// cell, then up to maxTerms (at most two) more such terms each followed by ADD, SUB or MUL (in
// postfix order the left term is always everything before), and optionally GAV a, reading
// a[that number].
// Returns the instructions it covers, 0 when there is none.
int Machine::parseOperand(int i, Operand& out, int maxTerms) const {
    const int n = static_cast<int>(code.size());
    auto op = [&](int k) {
        return k < n ? static_cast<Opcode>(ops_[static_cast<std::size_t>(k)].orig) : Opcode::Halt;
    };
    auto at = [&](int k) -> const Op& { return ops_[static_cast<std::size_t>(k)]; };
    auto simple = [&](int k) -> const Value* {
        if (op(k) == Opcode::Push)
            return at(k).literal->store == Store::Number ? at(k).literal : nullptr;
        if (op(k) == Opcode::Movd && !at(k).cell->isArray()) return &at(k).cell->v;
        return nullptr;
    };
    // a literal, or a cell that always holds a number (numeric type, not Variant, not cell 0:
    // every store into such a cell converts to a number)
    auto sure = [&](int k) {
        if (op(k) == Opcode::Push) return true;
        const DataCell* c = at(k).cell;
        return at(k).a != 0 && c->declaredType >= kTypeInteger && c->declaredType <= kTypeBoolean;
    };
    // DIV stays out: its zero check belongs to the forms that know their DIV
    auto chainOp = [&](int k) {
        return op(k) == Opcode::Add || op(k) == Opcode::Sub || op(k) == Opcode::Mul;
    };
    out = Operand{};
    out.v = simple(i);
    if (!out.v) return 0;
    out.sure = sure(i);
    int len = 1;
    while (out.terms < std::min(maxTerms, 2)) {
        const Value* y = simple(i + len);
        if (!y || !chainOp(i + len + 1)) break;
        out.sure = out.sure && sure(i + len);
        out.more[out.terms] = y;
        out.moreOp[out.terms] = static_cast<std::uint8_t>(op(i + len + 1));
        ++out.terms;
        len += 2;
    }
    if (op(i + len) == Opcode::Gav && at(i + len).index == -1 && at(i + len).cell->isArray()) {
        out.arr = at(i + len).cell;
        out.numericArr = out.arr->isNumericArray();
        ++len;
    }
    out.plain = out.sure && out.terms == 0 && !out.arr;
    return len;
}

// An element index for a fused store: an operand that is not itself an element.
int Machine::parseIndex(int i, Operand& out) const {
    const int len = parseOperand(i, out);
    if (out.arr) {
        out = Operand{};
        return 0;
    }
    return len;
}

// Marks the first instruction of common sequences with a fused form. The following
// instructions keep their own forms, so jumps into a sequence and error numbers are unchanged;
// a fused form whose guard fails at run time runs its first instruction alone instead.
void Machine::fuse() {
    const int n = static_cast<int>(code.size());
    auto op = [&](int i) {
        return i < n ? static_cast<Opcode>(ops_[static_cast<std::size_t>(i)].orig) : Opcode::Halt;
    };
    auto at = [&](int i) -> Op& { return ops_[static_cast<std::size_t>(i)]; };
    // a cell that always holds a number: numeric declared type, not Variant, not cell 0
    auto numericCell = [&](int i) -> DataCell* {
        if (op(i) != Opcode::Movs) return nullptr;
        DataCell* c = at(i).cell;
        const bool ok = at(i).a != 0 && !c->isArray() && c->declaredType >= kTypeInteger &&
                        c->declaredType <= kTypeBoolean;
        return ok ? c : nullptr;
    };
    auto numericArraySav = [&](int i) {
        if (op(i) != Opcode::Sav || at(i).index != -1) return false;
        const DataCell* c = at(i).cell;
        return c->isArray() && c->declaredType >= kTypeInteger && c->declaredType <= kTypeBoolean;
    };
    auto isJump = [&](int i) { return op(i) == Opcode::Jz || op(i) == Opcode::Jnz; };
    for (int i = 0; i < n; ++i) {
        Op& o = at(i);
        Operand x, y, index, value;
        int lx = parseOperand(i, x);
        int ly = lx ? parseOperand(i + lx, y) : 0;
        if (lx && !ly && x.terms > 0 && !x.arr) {
            // a chain ending here: its last term and operation make the binary forms below,
            // whose own handlers are quicker than the general chain ("s; i; ADD; MOVS s")
            lx = parseOperand(i, x, x.terms - 1);
            ly = parseOperand(i + lx, y, 0);
            assert(ly == 1 && !x.arr && !y.arr);
        }
        const int li = parseIndex(i, index);
        const int lv = li ? parseOperand(i + li, value) : 0;
        if (op(i) == Opcode::Movd && (op(i + 1) == Opcode::Inc || op(i + 1) == Opcode::Dec) &&
            numericCell(i + 2) && at(i + 2).cell == o.cell && op(i + 3) == Opcode::Jmp) {
            o.code = op(i + 1) == Opcode::Inc ? kFuseForStep : kFuseForStepDown;
            o.dst = o.cell;
            o.sub = static_cast<std::uint8_t>(op(i + 1));
            o.target = at(i + 3).a;
            o.index = i + 3;
        } else if (li && lv && numericArraySav(i + li + lv)) {
            o.code = kFuseStoreElem;
            o.x = index;
            o.y = value;
            o.dst = at(i + li + lv).cell;
            o.len = li + lv + 1;
        } else if (lx && ly && isArith(op(i + lx + ly)) && numericCell(i + lx + ly + 1)) {
            o.sub = static_cast<std::uint8_t>(op(i + lx + ly));
            o.code = static_cast<std::uint8_t>(kFuseAssignBin +
                                               (o.sub - static_cast<std::uint8_t>(Opcode::Add)));
            o.x = x;
            o.y = y;
            o.dst = at(i + lx + ly + 1).cell;
            o.len = lx + ly + 2;
        } else if (lx && ly && isCompare(op(i + lx + ly)) && isJump(i + lx + ly + 1)) {
            const int j = i + lx + ly + 1;
            o.sub = static_cast<std::uint8_t>(op(i + lx + ly));
            o.code = static_cast<std::uint8_t>(kFuseCmpJump +
                                               (o.sub - static_cast<std::uint8_t>(Opcode::Mach)));
            o.x = x;
            o.y = y;
            o.jumpIfZero = op(j) == Opcode::Jz;
            o.target = at(j).a;
            o.index = j;
            o.len = lx + ly + 2;
        } else if (lx && ly && (isArith(op(i + lx + ly)) || isCompare(op(i + lx + ly)))) {
            o.code = kFusePushBin;
            o.x = x;
            o.y = y;
            o.sub = static_cast<std::uint8_t>(op(i + lx + ly));
            o.len = lx + ly + 1;
        } else if (op(i) == Opcode::Push && op(i + 1) == Opcode::Push &&
                   op(i + 2) == Opcode::Push && op(i + 3) == Opcode::Push &&
                   op(i + 4) == Opcode::Call && o.literal->store == Store::Number &&
                   o.literal->num == 0 && at(i + 1).literal->store == Store::Number &&
                   at(i + 1).literal->num >= 0 && at(i + 1).literal->num <= 256 &&
                   at(i + 2).literal->store == Store::Number && at(i + 2).literal->num >= 1 &&
                   at(i + 2).literal->num <= 5 && at(i + 3).literal->store == Store::Number) {
            // the tail of an external call (not SendEvent): its four numbers need no stack
            o.code = kFuseExtCall;
            o.index = static_cast<std::int32_t>(at(i + 1).literal->num);
            o.sub = static_cast<std::uint8_t>(at(i + 2).literal->num);
        } else if (op(i) == Opcode::Push && op(i + 1) == Opcode::Push &&
                   op(i + 2) == Opcode::Push && op(i + 3) == Opcode::Push &&
                   op(i + 4) == Opcode::Call && o.literal->store == Store::Number &&
                   o.literal->num == 0 && at(i + 2).literal->store == Store::Number &&
                   at(i + 2).literal->num == 0 && at(i + 3).literal->store == Store::Number &&
                   at(i + 4).a >= 0) {
            o.code = kFuseCall;
            o.a = at(i + 4).a;
            o.target = static_cast<std::int32_t>(
                std::clamp<double>(std::trunc(at(i + 3).literal->num), 0, n));
        } else if (lx && numericCell(i + lx)) {
            o.code = kFuseCopy;
            o.x = x;
            o.dst = at(i + lx).cell;
            o.len = lx + 1;
        } else if (lx && isArith(op(i + lx))) {
            o.code = kFuseStackBin;
            o.x = x;
            o.sub = static_cast<std::uint8_t>(op(i + lx));
            o.len = lx + 1;
        } else if (lx && isCompare(op(i + lx)) && isJump(i + lx + 1)) {
            o.code = kFuseStackCmpJumpY;
            o.x = x;
            o.sub = static_cast<std::uint8_t>(op(i + lx));
            o.jumpIfZero = op(i + lx + 1) == Opcode::Jz;
            o.target = at(i + lx + 1).a;
            o.index = i + lx + 1;
            o.len = lx + 2;
        } else if (lx > 1) {  // an element or a computed number, pushed
            o.code = kFuseLoadElem;
            o.x = x;
            o.len = lx;
        } else if (isCompare(op(i)) && isJump(i + 1)) {
            o.code = kFuseStackCmpJump;
            o.sub = o.orig;
            o.jumpIfZero = op(i + 1) == Opcode::Jz;
            o.target = at(i + 1).a;
            o.index = i + 1;
        }
    }
    // A FOR step whose loop starts with the usual test "limit; MOVD v; Min|Max; JNZ end" takes the
    // test over: after stepping it compares with the limit itself and goes to the body or out.
    for (int i = 0; i < n; ++i) {
        Op& o = at(i);
        if (o.code != kFuseForStep && o.code != kFuseForStepDown) continue;
        const Op& t = at(o.target);
        const Opcode want = o.code == kFuseForStep ? Opcode::Min : Opcode::Max;
        const bool isTest =
            t.code == kFuseCmpJump + (static_cast<int>(want) - static_cast<int>(Opcode::Mach)) &&
            !t.jumpIfZero && t.target > t.index && !t.y.arr && t.y.terms == 0 && t.y.v == &o.dst->v;
        if (!isTest) continue;
        o.x = t.x;                 // the limit: any operand, read after the step as the test does
        o.a = t.target;            // out of the loop
        o.len = o.target + t.len;  // the body (absolute)
        o.valueType = 1;           // test folded in
    }
    // The exchange of two elements of a numeric array through a numeric cell, three fused forms
    // in a row, becomes one: both positions are read once. The cell must not be part of either
    // index, or the later indexes would see its new value.
    // the same cell, or two literals of the same number (each PUSH has its own literal)
    auto sameTerm = [&](const Value* a, const Value* b) {
        auto literal = [&](const Value* v) {
            return v >= literals_.data() && v < literals_.data() + literals_.size();
        };
        return a == b || (literal(a) && literal(b) && a->store == Store::Number &&
                          b->store == Store::Number && a->num == b->num);
    };
    auto sameTerms = [&](const Operand& a, const Operand& b) {
        return sameTerm(a.v, b.v) && a.terms == b.terms &&
               std::equal(a.more, a.more + a.terms, b.more, sameTerm) &&
               std::equal(a.moreOp, a.moreOp + a.terms, b.moreOp);
    };
    auto uses = [](const Operand& a, const Value* v) {
        return a.v == v || std::find(a.more, a.more + a.terms, v) != a.more + a.terms;
    };
    for (int i = 0; i < n; ++i) {
        Op& o = at(i);
        if (o.code != kFuseCopy || !o.x.arr || !o.x.numericArr) continue;
        const int j = i + o.len;
        if (j >= n || at(j).code != kFuseStoreElem) continue;
        const Op& first = at(j);
        const int k = j + first.len;
        if (k >= n || at(k).code != kFuseStoreElem) continue;
        const Op& second = at(k);
        const Value* t = &o.dst->v;
        const bool isSwap = first.dst == o.x.arr && second.dst == o.x.arr &&
                            sameTerms(first.x, o.x) && first.y.arr == o.x.arr &&
                            sameTerms(second.x, first.y) && !second.y.arr && second.y.terms == 0 &&
                            second.y.v == t && !uses(o.x, t) && !uses(first.y, t);
        if (!isSwap) continue;
        o.code = kFuseSwap;
        o.y = first.y;  // R, as an element of the same array
        o.len = k + second.len - i;
    }
    // A fused form that falls through into a forward JMP (the jump over an ELSE part) goes
    // straight to the jump's target.
    for (int i = 0; i < n; ++i) {
        Op& o = at(i);
        const bool fallsThrough = o.code == kFuseCopy || o.code == kFuseSwap ||
                                  o.code == kFusePushBin || o.code == kFuseLoadElem ||
                                  o.code == kFuseStoreElem || o.code == kFuseStackBin ||
                                  (o.code >= kFuseAssignBin && o.code <= kFuseAssignBin + 3);
        const int after = i + o.len;
        if (fallsThrough && o.len > 0 && op(after) == Opcode::Jmp && at(after).a > after) {
            o.len = at(after).a - i;
        }
    }
    fuseExternalCalls();
}

// Marks each external call made of constants and plain cells -- head, arguments, tail, CALL in
// one straight run -- with kFuseExtWhole and prepares its ExternalCall once for the run, so the
// call needs neither the stack nor any name handling. The run's number lets the caller trust
// what it resolved for the site on the first call.
void Machine::fuseExternalCalls() {
    static std::atomic<std::uint64_t> runs{0};
    run_ = runs.fetch_add(1, std::memory_order_relaxed) + 1;
    externalSites_.clear();
    const int n = static_cast<int>(code.size());
    auto op = [&](int i) {
        return i < n ? static_cast<Opcode>(ops_[static_cast<std::size_t>(i)].orig) : Opcode::Halt;
    };
    auto at = [&](int i) -> Op& { return ops_[static_cast<std::size_t>(i)]; };
    auto pushOf = [&](int i, Store store) -> const Value* {
        return op(i) == Opcode::Push && at(i).literal->store == store ? at(i).literal : nullptr;
    };
    // a number literal equal to one of the integers lo..hi
    auto pushedInt = [&](int i, double lo, double hi) -> int {
        const Value* v = pushOf(i, Store::Number);
        if (!v || !(v->num >= lo && v->num <= hi) || v->num != std::trunc(v->num)) return -1;
        return static_cast<int>(v->num);
    };
    // an argument the CALL would find on the stack just as it is in its cell or literal
    auto argument = [&](int i) -> const Value* {
        if (op(i) == Opcode::Push) return at(i).literal;
        if (op(i) == Opcode::Movd && !at(i).cell->isArray()) return &at(i).cell->v;
        return nullptr;
    };
    for (int i = 0; i + 7 < n; ++i) {
        const Value* rt = pushOf(i, Store::Number);
        const Value* routine = pushOf(i + 1, Store::Text);
        const Value* library = pushOf(i + 2, Store::Text);
        if (!rt || !routine || !library) continue;
        // the tail follows the first run of arguments whose length it names
        int argc = 0, tail = -1;
        for (int k = i + 3; k + 4 < n && argc <= 256; ++k, ++argc) {
            if (pushedInt(k, 0, 0) == 0 && pushedInt(k + 1, argc, argc) == argc &&
                pushedInt(k + 2, 1, 5) > 0 && pushOf(k + 3, Store::Number) &&
                op(k + 4) == Opcode::Call) {
                tail = k;
                break;
            }
            if (!argument(k)) break;
        }
        if (tail < 0) continue;
        auto site = std::make_unique<ExternalSite>();
        site->library = text::lowerCp1251(library->text);
        for (int k = i + 3; k < tail; ++k)
            site->args.push_back(argument(k));
        ExternalCall& call = site->call;
        call.library = site->library;
        call.declaredLibrary = library->text;
        call.routine = routine->text;
        call.site = tail + 4;
        call.declarations = &externalParams;
        call.convention = pushedInt(tail + 2, 1, 5);
        call.resultType = static_cast<std::uint8_t>(rt->num >= 0 && rt->num <= 5 ? rt->num : 0);
        call.args = std::span<const Value* const>(site->args.data(), site->args.size());
        call.run = run_;
        call.strict = code[static_cast<std::size_t>(tail + 4)].index != 0;
        call.failure = &callFailure_;
        Op& o = at(i);
        o.code = kFuseExtWhole;
        o.a = static_cast<std::int32_t>(externalSites_.size());
        o.target = tail + 4;
        o.len = tail + 5 - i;
        externalSites_.push_back(std::move(site));
    }
}

}  // namespace zentra::script
