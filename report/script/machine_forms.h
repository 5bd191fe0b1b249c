// The machine's own instruction forms beside the compiler's opcodes: the decoded form of a bad
// operand, the end sentinel and the fused forms of common sequences. Shared by the interpreter
// loop (machine.cpp) and the decoder that marks the sequences (machine_fuse.cpp); nothing else
// includes it.
#pragma once

#include <cstdint>

#include "code.h"

namespace zentra::script {

inline constexpr std::uint8_t kBadOperand =
    200;                                   // decoded form of an instruction with a bad operand
inline constexpr std::uint8_t kEnd = 201;  // sentinel behind the last instruction

// Fused forms of common sequences (see Machine::fuse).
inline constexpr std::uint8_t kFuseCopy = 210;       // (MOVD a | PUSH n); MOVS c
inline constexpr std::uint8_t kFuseAssignBin = 230;  // X; Y; ADD|SUB|MUL|DIV; MOVS c (230..233)
inline constexpr std::uint8_t kFuseCmpJump = 240;  // X; Y; compare; JZ|JNZ t (240..245 by compare)
inline constexpr std::uint8_t kFusePushBin = 213;  // X; Y; arithmetic or compare
inline constexpr std::uint8_t kFuseForStep = 214;  // MOVD v; INC; MOVS v; JMP t
inline constexpr std::uint8_t kFuseForStepDown = 222;   // MOVD v; DEC; MOVS v; JMP t
inline constexpr std::uint8_t kFuseCall = 215;          // PUSH 0; PUSH n; PUSH 0; PUSH r; CALL e
inline constexpr std::uint8_t kFuseExtCall = 223;       // PUSH 0; PUSH n; PUSH c; PUSH r; CALL -1
inline constexpr std::uint8_t kFuseLoadElem = 216;      // MOVD i; GAV a, or any longer operand
inline constexpr std::uint8_t kFuseStackCmpJump = 217;  // compare; JZ|JNZ t
inline constexpr std::uint8_t kFuseStoreElem = 219;     // Y; SAV a (index on the stack)
inline constexpr std::uint8_t kFuseStackBin = 220;      // Y; arithmetic (left operand on the stack)
inline constexpr std::uint8_t kFuseStackCmpJumpY = 221;  // Y; compare; JZ|JNZ t (left on the stack)
inline constexpr std::uint8_t kFuseSwap = 224;  // t := a[P]; a[P] := a[R]; a[R] := t (numeric a)

// PUSH t; PUSH name; PUSH lib; n times (MOVD a | PUSH x); PUSH 0; PUSH n; PUSH c; PUSH r; CALL -1
inline constexpr std::uint8_t kFuseExtWhole = 190;

// ADD, SUB, MUL or DIV.
inline bool isArith(Opcode op) {
    return op == Opcode::Add || op == Opcode::Sub || op == Opcode::Mul || op == Opcode::Div;
}
// One of the six comparisons.
inline bool isCompare(Opcode op) {
    return op >= Opcode::Mach && op <= Opcode::MaxOrMach;
}

}  // namespace zentra::script
