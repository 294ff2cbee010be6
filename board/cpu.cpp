// The processor: a MIPS32 release 2 little-endian integer interpreter.
//
// One loop fetches, decodes and executes. Its hot path keeps to locals:
// pc/npc (delay slots), the instruction count against the next event limit,
// and the current fetch line. The coherence state of a line is looked at
// only when the fetch moves to another line, or after a store or cache
// operation touched the current one. Loads and stores through kseg0 to RAM
// go straight to the flat RAM array; everything else takes the bus. Any
// instruction the board does not implement, any reserved or unpredictable
// encoding and any exception the program would raise stops the run as a
// fault: exceptions are not modelled.
#include "board/machine.h"
#include "board/opcodes.h"
#include "board/strf.h"

#include <cstring>

namespace corvane::board {

alignas(CACHE_LINE_SIZE) const uint8_t trap_line[CACHE_LINE_SIZE] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

namespace {

// The double negation turns a mask result such as 0x40 into 1, the value __builtin_expect is told
// to expect.
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)

inline uint32_t ld32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t ld16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void st32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void st16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint32_t rotr(uint32_t x, unsigned s) { return (x >> s) | (x << ((32 - s) & 31)); }
inline uint32_t sext8(uint32_t x)
{
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(x)));
}
inline uint32_t sext16(uint32_t x)
{
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(x)));
}
inline int32_t s32(uint32_t x) { return static_cast<int32_t>(x); }
inline uint64_t hilo(const Cpu& c) { return (uint64_t(c.hi) << 32) | c.lo; }
inline void set_hilo(Cpu& c, uint64_t v)
{
    c.hi = static_cast<uint32_t>(v >> 32);
    c.lo = static_cast<uint32_t>(v);
}
inline uint64_t smul(uint32_t a, uint32_t b)
{
    return static_cast<uint64_t>(int64_t(s32(a)) * s32(b));
}
inline uint64_t umul(uint32_t a, uint32_t b) { return uint64_t(a) * b; }

const char* trap_name(unsigned funct)
{
    switch (funct) {
    case funct_tge: return "tge";
    case funct_tgeu: return "tgeu";
    case funct_tlt: return "tlt";
    case funct_tltu: return "tltu";
    case funct_teq: return "teq";
    default: return "tne";
    }
}

// Trap conditions shared by the register (funct 0x30..0x36) and immediate
// (REGIMM rt 0x08..0x0e) forms, by the low three bits of their code.
inline bool trap_taken(unsigned kind, uint32_t a, uint32_t b)
{
    switch (kind) {
    case 0: return s32(a) >= s32(b);
    case 1: return a >= b;
    case 2: return s32(a) < s32(b);
    case 3: return a < b;
    case 4: return a == b;
    default: return a != b;
    }
}

template <bool Instrumented>
Stop run_loop(Machine& m)
{
    uint32_t* const r = m.cpu.gpr.data();
    uint8_t* const ram = m.ram.data();
    const uint32_t ram_size = m.ram.size();
    const uint8_t* const lstate = m.cache.states();
    const uint32_t kernel_entry = m.cfg.kernel_entry;  // always checked in enter_line
    uint32_t pc = m.cpu.pc, npc = m.npc;
    uint64_t n = m.insns;
    uint32_t jpc = m.jpc;
    uint32_t fline = no_fetch_line;
    const uint8_t* fbase = trap_line;
    uint64_t limit = n;  // look at the events before the first instruction

#define SAVE() (m.cpu.pc = pc, m.npc = npc, m.insns = n, m.jpc = jpc)
#define FAULT(what)                                                                                \
    do {                                                                                           \
        SAVE();                                                                                    \
        return m.fail(pc, insn, (what));                                                           \
    } while (0)
#define RESERVED() goto reserved
// Register write: r0 stays 0.
#define WR(reg, val)                                                                               \
    do {                                                                                           \
        const uint32_t v_ = (val);                                                                 \
        r[(reg)] = v_;                                                                             \
        r[0] = 0;                                                                                  \
    } while (0)
// A load or store whose lowest byte is at `lowest` went through: with sp as
// its base it counts for the stack's depth. (The values sp takes on the way
// do not: a two-instruction load of sp passes through a half-made address.)
#define SP_ACCESS(lowest)                                                                          \
    do {                                                                                           \
        const uint32_t l_ = (lowest);                                                              \
        if (RS == 29 && l_ < m.min_sp)                                                             \
            m.min_sp = l_;                                                                         \
    } while (0)
#define FLUSH_FETCH() (fline = no_fetch_line, fbase = trap_line)
#define NOT_IN_DELAY_SLOT()                                                                        \
    if (UNLIKELY(npc != pc + 4))                                                                   \
    FAULT("a branch or jump in a delay slot (unpredictable)")
// A taken branch or jump: its delay slot runs next, then the target. A
// target equal to the branch itself is the halt; it stops after the slot.
#define TAKE(target)                                                                               \
    do {                                                                                           \
        nnpc = (target);                                                                           \
        jpc = pc;                                                                                  \
        if (UNLIKELY(nnpc == pc)) {                                                                \
            m.halt_pending = true;                                                                 \
            m.halt_at = n + 2;                                                                     \
            if (limit > n + 2)                                                                     \
                limit = n + 2;                                                                     \
        }                                                                                          \
    } while (0)
// A branch-likely not taken: its delay slot is skipped, not executed.
#define NULLIFY() (npc += 4, nnpc = npc + 4)
#define BRANCH_TARGET (pc + 4 + (SIMM << 2))
#define SPECIAL(funct) (64 + (funct))
// Instruction fields, taken where a handler needs them (computing them all
// up front costs registers the loop needs).
#define RS ((insn >> 21) & 31)
#define RT ((insn >> 16) & 31)
#define RD ((insn >> 11) & 31)
#define SA ((insn >> 6) & 31)
#define SIMM sext16(insn)
#define UIMM (insn & 0xFFFF)
// A kseg0 store to RAM at offset `off` (already written): the line's state.
#define MARK_STORE(off)                                                                            \
    do {                                                                                           \
        const uint32_t l_ = (off) >> CACHE_LINE_SHIFT;                                             \
        if (UNLIKELY(lstate[l_] != CacheModel::stored) && m.cache.cached_store(l_, n, pc))         \
            FLUSH_FETCH();                                                                         \
    } while (0)
#define LOAD(NB, OP, FROM_HOST, FROM_BUS)                                                          \
    {                                                                                              \
        const uint32_t a = r[RS] + SIMM;                                                           \
        if (UNLIKELY(a & (NB - 1)))                                                                \
            FAULT(strf("unaligned " OP " at 0x%08x", a));                                          \
        const uint32_t off = a - KSEG0_BASE;                                                       \
        uint32_t v;                                                                                \
        if (LIKELY(off < ram_size)) {                                                              \
            const uint8_t* p = ram + off;                                                          \
            v = (FROM_HOST);                                                                       \
        } else {                                                                                   \
            SAVE();                                                                                \
            BusResult br = m.load_slow(a, NB, pc, n, OP);                                          \
            if (!br.ok())                                                                          \
                FAULT(std::move(br.fault));                                                        \
            const uint32_t x = br.value;                                                           \
            v = (FROM_BUS);                                                                        \
        }                                                                                          \
        SP_ACCESS(a);                                                                              \
        WR(RT, v);                                                                                 \
    }
#define STORE(NB, OP, TO_HOST)                                                                     \
    {                                                                                              \
        const uint32_t a = r[RS] + SIMM;                                                           \
        if (UNLIKELY(a & (NB - 1)))                                                                \
            FAULT(strf("unaligned " OP " at 0x%08x", a));                                          \
        const uint32_t off = a - KSEG0_BASE;                                                       \
        const uint32_t v = r[RT];                                                                  \
        if (LIKELY(off < ram_size)) {                                                              \
            uint8_t* p = ram + off;                                                                \
            TO_HOST;                                                                               \
            MARK_STORE(off);                                                                       \
        } else {                                                                                   \
            SAVE();                                                                                \
            std::string f = m.store_slow(a, NB, v, pc, n, OP);                                     \
            if (!f.empty())                                                                        \
                FAULT(std::move(f));                                                               \
            FLUSH_FETCH();                                                                         \
        }                                                                                          \
        SP_ACCESS(a);                                                                              \
        if constexpr (Instrumented)                                                                \
            m.watch_store(a, NB);                                                                  \
    }

    for (;;) {
        if (UNLIKELY(n >= limit)) {
            SAVE();
            const Stop s = m.events(n, limit);
            if (s != Stop::none)
                return s;
        }
        uint32_t insn;
        if (LIKELY((pc ^ fline) < CACHE_LINE_SIZE)) {
            insn = ld32(fbase + (pc & CACHE_LINE_MASK));
        } else {
            // A new line: the fast case is a kseg0 line the instruction
            // cache already holds, clean and current.
            const uint32_t off = pc - KSEG0_BASE;
            if (LIKELY(off < ram_size && !(pc & 3) &&
                       lstate[off >> CACHE_LINE_SHIFT] == CacheModel::i_valid &&
                       pc != kernel_entry && !m.fetch_checks)) {
                fline = pc & ~CACHE_LINE_MASK;
                fbase = ram + (off & ~CACHE_LINE_MASK);
                m.cache.set_fetch_line(off >> CACHE_LINE_SHIFT);
                insn = ld32(fbase + (pc & CACHE_LINE_MASK));
            } else {
                SAVE();
                const Stop s = m.enter_line(pc, n, fline, fbase, insn);
                if (s != Stop::none)
                    return s;
            }
        }
        if constexpr (Instrumented)
            m.profile_hit(pc);

        uint32_t nnpc = npc + 4;

        // One dispatch for all: opcodes 1..63 as they are, SPECIAL's
        // functions behind them.
        const uint32_t opcode = insn >> 26;
        switch (opcode ? opcode : SPECIAL(insn & 63)) {
        // SPECIAL (opcode 0), keyed by its function field
        case SPECIAL(funct_sll):  // sll; nop, ssnop and ehb are sll r0, r0, n
            if (RS)
                RESERVED();
            if (UNLIKELY(insn == insn_ehb))
                ++m.rec.ehb;
            WR(RD, r[RT] << SA);
            break;
        case SPECIAL(funct_movci): FAULT("movf/movt: the core has no FPU");
        case SPECIAL(funct_srl):  // srl, rotr
            if (RS == 0)
                WR(RD, r[RT] >> SA);
            else if (RS == 1)
                WR(RD, rotr(r[RT], SA));
            else
                RESERVED();
            break;
        case SPECIAL(funct_sra):
            if (RS)
                RESERVED();
            WR(RD, static_cast<uint32_t>(s32(r[RT]) >> SA));
            break;
        case SPECIAL(funct_sllv):
            if (SA)
                RESERVED();
            WR(RD, r[RT] << (r[RS] & 31));
            break;
        case SPECIAL(funct_srlv):  // srlv, rotrv
            if (SA == 0)
                WR(RD, r[RT] >> (r[RS] & 31));
            else if (SA == 1)
                WR(RD, rotr(r[RT], r[RS] & 31));
            else
                RESERVED();
            break;
        case SPECIAL(funct_srav):
            if (SA)
                RESERVED();
            WR(RD, static_cast<uint32_t>(s32(r[RT]) >> (r[RS] & 31)));
            break;
        case SPECIAL(funct_jr):  // jr, jr.hb
            if ((insn & 0x001FF800) || (SA & 0xF))
                RESERVED();
            NOT_IN_DELAY_SLOT();
            if (SA)
                ++m.rec.hazard_jumps;
            TAKE(r[RS]);
            break;
        case SPECIAL(funct_jalr): {  // jalr, jalr.hb
            if (RT || (SA & 0xF))
                RESERVED();
            if (RD == RS)
                FAULT("jalr with the same target and link register (unpredictable)");
            NOT_IN_DELAY_SLOT();
            const uint32_t target = r[RS];
            if (SA)
                ++m.rec.hazard_jumps;
            WR(RD, pc + 8);
            TAKE(target);
            break;
        }
        case SPECIAL(funct_movz):
            if (SA)
                RESERVED();
            if (r[RT] == 0)
                WR(RD, r[RS]);
            break;
        case SPECIAL(funct_movn):
            if (SA)
                RESERVED();
            if (r[RT] != 0)
                WR(RD, r[RS]);
            break;
        case SPECIAL(funct_syscall): FAULT("syscall: exceptions are not modelled");
        case SPECIAL(funct_break): FAULT("break: exceptions are not modelled");
        case SPECIAL(funct_sync):
            if (insn & 0x03FFF800)
                RESERVED();
            ++m.rec.sync;
            break;
        case SPECIAL(funct_mfhi):
            if (insn & 0x03FF07C0)
                RESERVED();
            WR(RD, m.cpu.hi);
            break;
        case SPECIAL(funct_mthi):
            if (insn & 0x001FFFC0)
                RESERVED();
            m.cpu.hi = r[RS];
            break;
        case SPECIAL(funct_mflo):
            if (insn & 0x03FF07C0)
                RESERVED();
            WR(RD, m.cpu.lo);
            break;
        case SPECIAL(funct_mtlo):
            if (insn & 0x001FFFC0)
                RESERVED();
            m.cpu.lo = r[RS];
            break;
        case SPECIAL(funct_mult):
            if (insn & 0xFFC0)
                RESERVED();
            set_hilo(m.cpu, smul(r[RS], r[RT]));
            break;
        case SPECIAL(funct_multu):
            if (insn & 0xFFC0)
                RESERVED();
            set_hilo(m.cpu, umul(r[RS], r[RT]));
            break;
        case SPECIAL(funct_div):
        case SPECIAL(funct_divu): {
            if (insn & 0xFFC0)
                RESERVED();
            const bool is_signed = (insn & 63) == funct_div;
            if (r[RT] == 0) {
                // No exception on the processor either: HI and LO are
                // unpredictable, so the board leaves them and flags it.
                m.rec.flag(n, pc, [&] {
                    return strf(
                        "%s by zero at 0x%08x: HI and LO are unpredictable (left unchanged)",
                        is_signed ? "div" : "divu", pc);
                });
            } else if (is_signed) {
                const int64_t a = s32(r[RS]), b = s32(r[RT]);  // 64-bit: no overflow
                m.cpu.lo = static_cast<uint32_t>(a / b);
                m.cpu.hi = static_cast<uint32_t>(a % b);
            } else {
                m.cpu.lo = r[RS] / r[RT];
                m.cpu.hi = r[RS] % r[RT];
            }
            break;
        }
        case SPECIAL(funct_add):
        case SPECIAL(funct_sub): {
            if (SA)
                RESERVED();
            int32_t res;
            const bool add = (insn & 63) == funct_add;
            if (add ? __builtin_add_overflow(s32(r[RS]), s32(r[RT]), &res)
                    : __builtin_sub_overflow(s32(r[RS]), s32(r[RT]), &res))
                FAULT(strf("%s: integer overflow (the exception is not modelled)",
                           add ? "add" : "sub"));
            WR(RD, static_cast<uint32_t>(res));
            break;
        }
        case SPECIAL(funct_addu):
            if (SA)
                RESERVED();
            WR(RD, r[RS] + r[RT]);
            break;
        case SPECIAL(funct_subu):
            if (SA)
                RESERVED();
            WR(RD, r[RS] - r[RT]);
            break;
        case SPECIAL(funct_and):
            if (SA)
                RESERVED();
            WR(RD, r[RS] & r[RT]);
            break;
        case SPECIAL(funct_or):
            if (SA)
                RESERVED();
            WR(RD, r[RS] | r[RT]);
            break;
        case SPECIAL(funct_xor):
            if (SA)
                RESERVED();
            WR(RD, r[RS] ^ r[RT]);
            break;
        case SPECIAL(funct_nor):
            if (SA)
                RESERVED();
            WR(RD, ~(r[RS] | r[RT]));
            break;
        case SPECIAL(funct_slt):
            if (SA)
                RESERVED();
            WR(RD, s32(r[RS]) < s32(r[RT]));
            break;
        case SPECIAL(funct_sltu):
            if (SA)
                RESERVED();
            WR(RD, r[RS] < r[RT]);
            break;
        case SPECIAL(funct_tge):
        case SPECIAL(funct_tgeu):
        case SPECIAL(funct_tlt):
        case SPECIAL(funct_tltu):
        case SPECIAL(funct_teq):
        case SPECIAL(funct_tne):
            if (trap_taken(insn & 7, r[RS], r[RT]))
                FAULT(strf("%s: trap taken (the exception is not modelled)", trap_name(insn & 63)));
            break;

        case op_regimm:
            switch (RT) {
            case regimm_bltz:
                NOT_IN_DELAY_SLOT();
                if (s32(r[RS]) < 0)
                    TAKE(BRANCH_TARGET);
                break;
            case regimm_bgez:
                NOT_IN_DELAY_SLOT();
                if (s32(r[RS]) >= 0)
                    TAKE(BRANCH_TARGET);
                break;
            case regimm_bltzl:
                NOT_IN_DELAY_SLOT();
                if (s32(r[RS]) < 0)
                    TAKE(BRANCH_TARGET);
                else
                    NULLIFY();
                break;
            case regimm_bgezl:
                NOT_IN_DELAY_SLOT();
                if (s32(r[RS]) >= 0)
                    TAKE(BRANCH_TARGET);
                else
                    NULLIFY();
                break;
            case regimm_tgei:
            case regimm_tgeiu:
            case regimm_tlti:
            case regimm_tltiu:
            case regimm_teqi:
            case regimm_tnei:
                if (trap_taken(RT & 7, r[RS], SIMM))
                    FAULT("trap with immediate taken (the exception is not modelled)");
                break;
            case regimm_bltzal:
            case regimm_bgezal:
            case regimm_bltzall:
            case regimm_bgezall: {
                if (RS == 31)
                    FAULT("a linking branch that tests ra (unpredictable)");
                NOT_IN_DELAY_SLOT();
                const bool taken = (RT & 1) ? s32(r[RS]) >= 0 : s32(r[RS]) < 0;
                WR(31, pc + 8);
                if (taken)
                    TAKE(BRANCH_TARGET);
                else if (RT & 2)
                    NULLIFY();
                break;
            }
            case regimm_synci: {
                SAVE();
                std::string f = m.synci(r[RS] + SIMM, pc, n);
                if (!f.empty())
                    FAULT(std::move(f));
                FLUSH_FETCH();
                break;
            }
            default: RESERVED();
            }
            break;

        case op_j:
            NOT_IN_DELAY_SLOT();
            TAKE(((pc + 4) & 0xF0000000) | ((insn & 0x03FFFFFF) << 2));
            break;
        case op_jal:
            NOT_IN_DELAY_SLOT();
            WR(31, pc + 8);
            TAKE(((pc + 4) & 0xF0000000) | ((insn & 0x03FFFFFF) << 2));
            break;
        case op_beq:
            NOT_IN_DELAY_SLOT();
            if (r[RS] == r[RT])
                TAKE(BRANCH_TARGET);
            break;
        case op_bne:
            NOT_IN_DELAY_SLOT();
            if (r[RS] != r[RT])
                TAKE(BRANCH_TARGET);
            break;
        case op_blez:
            if (RT)
                RESERVED();
            NOT_IN_DELAY_SLOT();
            if (s32(r[RS]) <= 0)
                TAKE(BRANCH_TARGET);
            break;
        case op_bgtz:
            if (RT)
                RESERVED();
            NOT_IN_DELAY_SLOT();
            if (s32(r[RS]) > 0)
                TAKE(BRANCH_TARGET);
            break;
        case op_addi: {
            int32_t res;
            if (__builtin_add_overflow(s32(r[RS]), s32(SIMM), &res))
                FAULT("addi: integer overflow (the exception is not modelled)");
            WR(RT, static_cast<uint32_t>(res));
            break;
        }
        case op_addiu: WR(RT, r[RS] + SIMM); break;
        case op_slti: WR(RT, s32(r[RS]) < s32(SIMM)); break;
        case op_sltiu: WR(RT, r[RS] < SIMM); break;
        case op_andi: WR(RT, r[RS] & UIMM); break;
        case op_ori: WR(RT, r[RS] | UIMM); break;
        case op_xori: WR(RT, r[RS] ^ UIMM); break;
        case op_lui:
            if (RS)
                RESERVED();
            WR(RT, UIMM << 16);
            break;

        case op_cop0:
            if (RS == cop0_mfc0) {
                if (insn & 0x7F8)
                    RESERVED();
                SAVE();
                WR(RT, m.mfc0(RD, insn & 7, pc, n));
            } else if (RS == cop0_mtc0) {
                if (insn & 0x7F8)
                    RESERVED();
                SAVE();
                m.mtc0(RD, insn & 7, r[RT], pc, n);
                limit = n + 1;  // mode and interrupts may have changed
                FLUSH_FETCH();
            } else if (RS == cop0_mfmc0) {  // di, ei
                if ((insn & 0xFFDF) != 0x6000)
                    RESERVED();
                SAVE();
                const uint32_t old = m.cp0.status();
                m.mtc0(CP0_STATUS, 0, (insn & 0x20) ? (old | ST0_IE) : (old & ~ST0_IE), pc, n);
                WR(RT, old);
                limit = n + 1;
                FLUSH_FETCH();
            } else if (RS & cop0_co) {
                switch (insn & 63) {
                case co_tlbr:
                case co_tlbwi:
                case co_tlbwr:
                case co_tlbp: FAULT("TLB instruction: the board has no TLB");
                case co_eret: FAULT("eret: exceptions are not modelled");
                case co_deret: FAULT("deret: debug mode is not modelled");
                case co_wait: FAULT("wait: interrupts are not modelled, the wait would not end");
                default: RESERVED();
                }
            } else if (RS == cop0_rdpgpr || RS == cop0_wrpgpr) {
                FAULT("rdpgpr/wrpgpr: shadow register sets are not modelled");
            } else {
                RESERVED();
            }
            break;
        case op_cop1: FAULT("coprocessor 1 instruction: the core has no FPU");
        case op_cop2: FAULT("coprocessor 2 instruction: the core has no coprocessor 2");
        case op_cop1x: FAULT("COP1X instruction: the core has no FPU");

        case op_beql:
            NOT_IN_DELAY_SLOT();
            if (r[RS] == r[RT])
                TAKE(BRANCH_TARGET);
            else
                NULLIFY();
            break;
        case op_bnel:
            NOT_IN_DELAY_SLOT();
            if (r[RS] != r[RT])
                TAKE(BRANCH_TARGET);
            else
                NULLIFY();
            break;
        case op_blezl:
            if (RT)
                RESERVED();
            NOT_IN_DELAY_SLOT();
            if (s32(r[RS]) <= 0)
                TAKE(BRANCH_TARGET);
            else
                NULLIFY();
            break;
        case op_bgtzl:
            if (RT)
                RESERVED();
            NOT_IN_DELAY_SLOT();
            if (s32(r[RS]) > 0)
                TAKE(BRANCH_TARGET);
            else
                NULLIFY();
            break;

        case op_special2:
            switch (insn & 63) {
            case special2_madd:
            case special2_maddu:
            case special2_msub:
            case special2_msubu: {
                if (insn & 0xFFC0)
                    RESERVED();
                const uint64_t p = (insn & 1) ? umul(r[RS], r[RT]) : smul(r[RS], r[RT]);
                set_hilo(m.cpu, (insn & 4) ? hilo(m.cpu) - p : hilo(m.cpu) + p);
                break;
            }
            case special2_mul:
                if (SA)
                    RESERVED();
                WR(RD, r[RS] * r[RT]);  // HI and LO keep their values
                break;
            case special2_clz:
                if (SA)
                    RESERVED();
                WR(RD, r[RS] ? __builtin_clz(r[RS]) : 32);
                break;
            case special2_clo:
                if (SA)
                    RESERVED();
                WR(RD, ~r[RS] ? __builtin_clz(~r[RS]) : 32);
                break;
            case special2_sdbbp: FAULT("sdbbp: debug mode is not modelled");
            default: RESERVED();
            }
            break;
        case op_jalx: FAULT("jalx: MIPS16e and microMIPS are not modelled");

        case op_special3:
            switch (insn & 63) {
            case special3_ext: {
                const unsigned size = RD + 1;
                if (SA + size > 32)
                    FAULT("ext with pos + size above 32 (unpredictable)");
                const uint32_t mask = size == 32 ? ~0u : (1u << size) - 1;
                WR(RT, (r[RS] >> SA) & mask);
                break;
            }
            case special3_ins: {
                if (RD < SA)
                    FAULT("ins with msb below lsb (unpredictable)");
                const unsigned size = RD - SA + 1;
                const uint32_t mask = (size == 32 ? ~0u : (1u << size) - 1) << SA;
                WR(RT, (r[RT] & ~mask) | ((r[RS] << SA) & mask));
                break;
            }
            case special3_bshfl:
                if (RS)
                    RESERVED();
                switch (SA) {
                case bshfl_wsbh:
                    WR(RD, ((r[RT] & 0x00FF00FF) << 8) | ((r[RT] >> 8) & 0x00FF00FF));
                    break;
                case bshfl_seb: WR(RD, sext8(r[RT])); break;
                case bshfl_seh: WR(RD, sext16(r[RT])); break;
                default: RESERVED();
                }
                break;
            case special3_rdhwr: FAULT("rdhwr: not modelled");
            default: RESERVED();
            }
            break;

        case op_lb: LOAD(1, "lb", sext8(*p), sext8(x)); break;
        case op_lh: LOAD(2, "lh", sext16(ld16(p)), sext16(x)); break;
        case op_lw: LOAD(4, "lw", ld32(p), x); break;
        case op_lbu: LOAD(1, "lbu", *p, x); break;
        case op_lhu: LOAD(2, "lhu", ld16(p), x); break;
        case op_ll:
            LOAD(4, "ll", ld32(p), x);
            m.llbit = true;
            break;
        case op_lwl: {  // the bytes from the word's start up to a, into the top of rt
            const uint32_t a = r[RS] + SIMM;
            const unsigned shift = (3 - (a & 3)) * 8;
            const uint32_t off = (a & ~3u) - KSEG0_BASE;
            uint32_t w;
            if (LIKELY(off < ram_size)) {
                w = ld32(ram + off);
            } else {
                SAVE();
                BusResult br = m.load_slow(a & ~3u, (a & 3) + 1, pc, n, "lwl");
                if (!br.ok())
                    FAULT(std::move(br.fault));
                w = br.value;
            }
            SP_ACCESS(a & ~3u);
            WR(RT, (r[RT] & ((1u << shift) - 1)) | (w << shift));
            break;
        }
        case op_lwr: {  // the bytes from a up to the word's end, into the bottom of rt
            const uint32_t a = r[RS] + SIMM;
            const unsigned shift = (a & 3) * 8;
            const uint32_t off = (a & ~3u) - KSEG0_BASE;
            uint32_t w;
            if (LIKELY(off < ram_size)) {
                w = ld32(ram + off);
            } else {
                SAVE();
                BusResult br = m.load_slow(a, 4 - (a & 3), pc, n, "lwr");
                if (!br.ok())
                    FAULT(std::move(br.fault));
                w = br.value << shift;
            }
            SP_ACCESS(a);
            WR(RT, (r[RT] & ~(0xFFFFFFFFu >> shift)) | (w >> shift));
            break;
        }

        case op_sb: STORE(1, "sb", *p = static_cast<uint8_t>(v)); break;
        case op_sh: STORE(2, "sh", st16(p, static_cast<uint16_t>(v))); break;
        case op_sw: STORE(4, "sw", st32(p, v)); break;
        case op_sc:  // stores and sets rt to 1 after an ll, else only clears rt
            if (m.llbit) {
                STORE(4, "sc", st32(p, v));
            } else if ((r[RS] + SIMM) & 3) {
                FAULT(strf("unaligned sc at 0x%08x", r[RS] + SIMM));
            }
            WR(RT, m.llbit ? 1 : 0);
            m.llbit = false;
            break;
        case op_swl: {  // the top bytes of rt into the word's start up to a
            const uint32_t a = r[RS] + SIMM;
            const unsigned shift = (3 - (a & 3)) * 8;
            const uint32_t off = (a & ~3u) - KSEG0_BASE;
            if (LIKELY(off < ram_size)) {
                const uint32_t mask = 0xFFFFFFFFu >> shift;
                st32(ram + off, (ld32(ram + off) & ~mask) | (r[RT] >> shift));
                MARK_STORE(off);
            } else {
                SAVE();
                std::string f = m.store_slow(a & ~3u, (a & 3) + 1, r[RT] >> shift, pc, n, "swl");
                if (!f.empty())
                    FAULT(std::move(f));
                FLUSH_FETCH();
            }
            SP_ACCESS(a & ~3u);
            if constexpr (Instrumented)
                m.watch_store(a & ~3u, (a & 3) + 1);
            break;
        }
        case op_swr: {  // the bottom bytes of rt into a up to the word's end
            const uint32_t a = r[RS] + SIMM;
            const unsigned shift = (a & 3) * 8;
            const uint32_t off = (a & ~3u) - KSEG0_BASE;
            if (LIKELY(off < ram_size)) {
                const uint32_t mask = 0xFFFFFFFFu << shift;
                st32(ram + off, (ld32(ram + off) & ~mask) | (r[RT] << shift));
                MARK_STORE(off);
            } else {
                SAVE();
                std::string f = m.store_slow(a, 4 - (a & 3), r[RT], pc, n, "swr");
                if (!f.empty())
                    FAULT(std::move(f));
                FLUSH_FETCH();
            }
            SP_ACCESS(a);
            if constexpr (Instrumented)
                m.watch_store(a, 4 - (a & 3));
            break;
        }
        case op_cache: {
            SAVE();
            std::string f = m.cache_op(RT, r[RS] + SIMM, pc, n);
            if (!f.empty())
                FAULT(std::move(f));
            FLUSH_FETCH();
            break;
        }
        case op_pref: break;  // a hint, no effect

        case op_lwc1:
        case op_ldc1:
        case op_swc1:
        case op_sdc1: FAULT("floating-point load or store: the core has no FPU");
        case op_lwc2:
        case op_ldc2:
        case op_swc2:
        case op_sdc2: FAULT("coprocessor 2 load or store: the core has no coprocessor 2");
        default: RESERVED();
        }

        ++n;
        pc = npc;
        npc = nnpc;
        continue;

    reserved:
        if (fbase == trap_line) {
            // Not an instruction: the fetch line was dropped. Fetch for real.
            SAVE();
            const Stop s = m.enter_line(pc, n, fline, fbase, insn);
            if (s != Stop::none)
                return s;
            if (insn != 0xFFFFFFFF)
                continue;  // run it on the next pass
        }
        FAULT(strf("reserved instruction 0x%08x", insn));
    }
#undef SAVE
#undef FAULT
#undef RESERVED
#undef WR
#undef SP_ACCESS
#undef FLUSH_FETCH
#undef NOT_IN_DELAY_SLOT
#undef TAKE
#undef NULLIFY
#undef BRANCH_TARGET
#undef SPECIAL
#undef RS
#undef RT
#undef RD
#undef SA
#undef SIMM
#undef UIMM
#undef MARK_STORE
#undef LOAD
#undef STORE
}

}  // namespace

// The choice is made once per call, so a plain run carries no hook tests in its loop. A change in
// what instrumented() answers takes effect with the next call.
Stop run_cpu(Machine& m) { return m.instrumented() ? run_loop<true>(m) : run_loop<false>(m); }

}  // namespace corvane::board
