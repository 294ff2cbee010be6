// The MIPS32 release 2 instruction encoding as the interpreter decodes it:
// the major opcode (bits 31..26), then the field that selects within each
// group (SPECIAL, SPECIAL2, SPECIAL3: the function field, bits 5..0;
// REGIMM: rt, bits 20..16; COP0: rs, bits 25..21, and with CO set the
// function field; BSHFL: sa, bits 10..6). Names are the instruction
// mnemonics.
#pragma once

#include <cstdint>

namespace corvane::board {

enum Opcode : uint32_t {
    op_special = 0x00,
    op_regimm = 0x01,
    op_j = 0x02,
    op_jal = 0x03,
    op_beq = 0x04,
    op_bne = 0x05,
    op_blez = 0x06,
    op_bgtz = 0x07,
    op_addi = 0x08,
    op_addiu = 0x09,
    op_slti = 0x0A,
    op_sltiu = 0x0B,
    op_andi = 0x0C,
    op_ori = 0x0D,
    op_xori = 0x0E,
    op_lui = 0x0F,
    op_cop0 = 0x10,
    op_cop1 = 0x11,
    op_cop2 = 0x12,
    op_cop1x = 0x13,
    op_beql = 0x14,
    op_bnel = 0x15,
    op_blezl = 0x16,
    op_bgtzl = 0x17,
    op_special2 = 0x1C,
    op_jalx = 0x1D,
    op_special3 = 0x1F,
    op_lb = 0x20,
    op_lh = 0x21,
    op_lwl = 0x22,
    op_lw = 0x23,
    op_lbu = 0x24,
    op_lhu = 0x25,
    op_lwr = 0x26,
    op_sb = 0x28,
    op_sh = 0x29,
    op_swl = 0x2A,
    op_sw = 0x2B,
    op_swr = 0x2E,
    op_cache = 0x2F,
    op_ll = 0x30,
    op_lwc1 = 0x31,
    op_lwc2 = 0x32,
    op_pref = 0x33,
    op_ldc1 = 0x35,
    op_ldc2 = 0x36,
    op_sc = 0x38,
    op_swc1 = 0x39,
    op_swc2 = 0x3A,
    op_sdc1 = 0x3D,
    op_sdc2 = 0x3E,
};

enum SpecialFunct : uint32_t {
    funct_sll = 0x00,  // also nop, ssnop, ehb
    funct_movci = 0x01,
    funct_srl = 0x02,  // rs 1: rotr
    funct_sra = 0x03,
    funct_sllv = 0x04,
    funct_srlv = 0x06,  // sa 1: rotrv
    funct_srav = 0x07,
    funct_jr = 0x08,
    funct_jalr = 0x09,
    funct_movz = 0x0A,
    funct_movn = 0x0B,
    funct_syscall = 0x0C,
    funct_break = 0x0D,
    funct_sync = 0x0F,
    funct_mfhi = 0x10,
    funct_mthi = 0x11,
    funct_mflo = 0x12,
    funct_mtlo = 0x13,
    funct_mult = 0x18,
    funct_multu = 0x19,
    funct_div = 0x1A,
    funct_divu = 0x1B,
    funct_add = 0x20,
    funct_addu = 0x21,
    funct_sub = 0x22,
    funct_subu = 0x23,
    funct_and = 0x24,
    funct_or = 0x25,
    funct_xor = 0x26,
    funct_nor = 0x27,
    funct_slt = 0x2A,
    funct_sltu = 0x2B,
    funct_tge = 0x30,
    funct_tgeu = 0x31,
    funct_tlt = 0x32,
    funct_tltu = 0x33,
    funct_teq = 0x34,
    funct_tne = 0x36,
};

enum RegimmRt : uint32_t {
    regimm_bltz = 0x00,
    regimm_bgez = 0x01,
    regimm_bltzl = 0x02,
    regimm_bgezl = 0x03,
    regimm_tgei = 0x08,
    regimm_tgeiu = 0x09,
    regimm_tlti = 0x0A,
    regimm_tltiu = 0x0B,
    regimm_teqi = 0x0C,
    regimm_tnei = 0x0E,
    regimm_bltzal = 0x10,
    regimm_bgezal = 0x11,
    regimm_bltzall = 0x12,
    regimm_bgezall = 0x13,
    regimm_synci = 0x1F,
};

enum Cop0Rs : uint32_t {
    cop0_mfc0 = 0x00,
    cop0_mtc0 = 0x04,
    cop0_rdpgpr = 0x0A,
    cop0_mfmc0 = 0x0B,  // di, ei
    cop0_wrpgpr = 0x0E,
    cop0_co = 0x10,  // a bit: set, the function field selects (Cop0Funct)
};

enum Cop0Funct : uint32_t {
    co_tlbr = 0x01,
    co_tlbwi = 0x02,
    co_tlbwr = 0x06,
    co_tlbp = 0x08,
    co_eret = 0x18,
    co_deret = 0x1F,
    co_wait = 0x20,
};

enum Special2Funct : uint32_t {
    special2_madd = 0x00,
    special2_maddu = 0x01,
    special2_mul = 0x02,
    special2_msub = 0x04,
    special2_msubu = 0x05,
    special2_clz = 0x20,
    special2_clo = 0x21,
    special2_sdbbp = 0x3F,
};

enum Special3Funct : uint32_t {
    special3_ext = 0x00,
    special3_ins = 0x04,
    special3_bshfl = 0x20,
    special3_rdhwr = 0x3B,
};

enum BshflSa : uint32_t {
    bshfl_wsbh = 0x02,
    bshfl_seb = 0x10,
    bshfl_seh = 0x18,
};

// ehb: sll r0, r0, 3.
inline constexpr uint32_t insn_ehb = 0x000000C0;

}  // namespace corvane::board
