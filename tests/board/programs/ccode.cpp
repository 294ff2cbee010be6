// Freestanding code written the way the loader's code is, built with the loader's
// flags at -O2 and at -Os: the instruction mix the cross compiler really
// emits (64-bit arithmetic, division by constants, bit fields, unaligned
// members, conditional moves, byte swaps, branch trees). The host tests
// build the same ccode_run natively for the expected results.
#include <stdint.h>

#if defined(__mips__)
__asm__("	.section .text.entry, \"ax\"\n"
        "	.set	push\n"
        "	.set	noreorder\n"
        "	.globl	_start\n"
        "_start:\n"
        "	lui	$sp, 0x80f0\n"
        "	jal	ccode_run\n"
        "	lui	$a0, 0x8010\n"
        "	.globl	halt\n"
        "halt:	b	halt\n"
        "	nop\n"
        "	.set	pop\n"
        "	.text\n");
#endif

static const uint8_t data[64] = {
    0x00, 0x01, 0x7f, 0x80, 0xff, 0x55, 0xaa, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x0f,
    0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93, 0x23, 0x84, 0x62, 0x64, 0x33, 0x83, 0x27, 0x95,
    0x02, 0x88, 0x41, 0x97, 0x16, 0x93, 0x99, 0x37, 0x51, 0x05, 0x82, 0x09, 0x74, 0x94, 0x45, 0x92,
    0x30, 0x78, 0x16, 0x40, 0x62, 0x86, 0x20, 0x89, 0x98, 0x62, 0x80, 0x34, 0x82, 0x53, 0x42, 0x11,
};

struct __attribute__((packed)) unaligned {
    uint8_t tag;
    uint32_t word;
    uint16_t half;
};

struct fields {
    uint32_t low : 5;
    uint32_t mid : 11;
    int32_t high : 16;
};

static uint32_t crc32(const uint8_t* p, uint32_t n)
{
    uint32_t crc = 0xffffffffu;
    for (uint32_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xedb88320u & -(crc & 1));
    }
    return ~crc;
}

static uint32_t name_of(uint32_t v)
{
    switch (v) {
    case 0: return 0x10;
    case 1: return 0x21;
    case 3: return 0x33;
    case 7: return 0x47;
    case 8: return 0x58;
    case 12: return 0x6c;
    case 100: return 0x7f;
    default: return v ^ 0xa5;
    }
}

static uint32_t bits_set(uint32_t v)
{
    uint32_t n = 0;
    while (v) {
        v &= v - 1;
        ++n;
    }
    return n;
}

// Stores each result word at out[0...]; returns how many it stored.
extern "C" uint32_t ccode_run(uint32_t* out)
{
    uint32_t n = 0;
    out[n++] = crc32(data, sizeof data);

    // 64-bit arithmetic that needs no library call (no variable shifts:
    // at -Os those become calls into libgcc, which nothing here links).
    uint64_t a = 0x0123456789abcdefull, b = 0xfedcba9876543210ull;
    for (int i = 0; i < 8; ++i) {
        const uint64_t m = a * (b | 1);
        const uint64_t l = (a << 13) | (b >> 51);
        const int64_t r = (int64_t)b >> 7;
        out[n++] = (uint32_t)m ^ (uint32_t)(m >> 32);
        out[n++] = (uint32_t)l + (uint32_t)(l >> 32);
        out[n++] = (uint32_t)r - (uint32_t)((uint64_t)r >> 32);
        a += b + (a < b);
        b -= a;
    }

    // Division and remainder by constants and by variables.
    for (int i = 0; i < 16; ++i) {
        const int32_t x =
            (int32_t)((uint32_t)data[i] << 24 | (uint32_t)data[i + 1] << 13 | data[i + 2]);
        const uint32_t ux = (uint32_t)x;
        const int32_t d = (int32_t)data[i + 32] - 0x50;
        out[n++] = (uint32_t)(x / 7) ^ (uint32_t)(x % 10);
        out[n++] = ux / 1000 + ux % 3;
        out[n++] = d ? (uint32_t)(x / d) + (uint32_t)(x % d) : 0xdead;
        out[n++] = data[i + 40] ? ux / data[i + 40] : 0xbeef;
    }

    // Byte swaps, leading zeros, sign extension, conditional selection.
    for (int i = 0; i < 8; ++i) {
        const uint32_t w = (uint32_t)data[4 * i] | (uint32_t)data[4 * i + 1] << 8 |
                           (uint32_t)data[4 * i + 2] << 16 | (uint32_t)data[4 * i + 3] << 24;
        out[n++] = __builtin_bswap32(w);
        out[n++] = w ? (uint32_t)__builtin_clz(w) : 32;
        out[n++] = (uint32_t)(int32_t)(int8_t)w + (uint32_t)(int32_t)(int16_t)(w >> 8);
        out[n++] = (int32_t)w < (int32_t)(w << 3) ? w ^ 0x1234 : w + 77;
        out[n++] = bits_set(w) | (uint32_t)((w >> (i * 3)) | (w << (32 - i * 3 - 1) << 1)) << 8;
    }

    // Bit fields and unaligned members.
    fields f = {0, 0, 0};
    unaligned u[4];
    for (int i = 0; i < 4; ++i) {
        u[i].tag = data[50 + i];
        u[i].word = 0x01010101u * data[i + 5] + (uint32_t)i;
        u[i].half = (uint16_t)(data[i + 9] * 257u);
    }
    for (int i = 0; i < 16; ++i) {
        f.low = f.low + data[i];
        f.mid = f.mid ^ (uint32_t)(data[i + 20] * 9);
        f.high = f.high - (int32_t)data[i + 30] * 300;
        const unaligned* p = &u[i & 3];
        out[n++] = f.low | f.mid << 5 | (uint32_t)f.high << 16;
        out[n++] = p->word + p->half + p->tag;
        u[(i + 1) & 3].word ^= p->word >> 3;
    }

    // A small insertion sort on the stack, and a branch tree.
    int32_t v[16];
    for (int i = 0; i < 16; ++i)
        v[i] = (int32_t)((uint32_t)data[i * 3 % 64] << 24) >> (i & 7);
    for (int i = 1; i < 16; ++i) {
        const int32_t x = v[i];
        int j = i - 1;
        while (j >= 0 && v[j] > x) {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = x;
    }
    for (int i = 0; i < 16; ++i)
        out[n++] = (uint32_t)v[i];
    for (uint32_t i = 0; i < 14; ++i)
        out[n++] = name_of(i * i % 13 + (i == 10 ? 90 : 0));

    out[n] = n;
    return n + 1;
}
