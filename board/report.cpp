#include "board/report.h"

#include "board/strf.h"

namespace corvane::board {

namespace {

const char* const reg_names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3",
                                   "t0",   "t1", "t2", "t3", "t4", "t5", "t6", "t7",
                                   "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7",
                                   "t8",   "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

std::string json_string(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Bytes beyond ASCII stand for the code point of the same
            // value, so the text stays valid JSON and loses nothing.
            if (c < 0x20 || c >= 0x7F)
                out += strf("\\u%04x", c);
            else
                out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string hex(uint32_t v) { return strf("\"0x%08x\"", v); }

std::string registers_json(const Cpu& c)
{
    std::string out = "{";
    for (unsigned i = 0; i < 32; ++i)
        out += strf("\"%s\": ", reg_names[i]) + hex(c.gpr[i]) + ", ";
    return out + "\"hi\": " + hex(c.hi) + ", \"lo\": " + hex(c.lo) + ", \"pc\": " + hex(c.pc) + "}";
}

std::string cp0_json(const Cp0State& s)
{
    return "{\"status\": " + hex(s.status) + ", \"cause\": " + hex(s.cause) +
           ", \"count\": " + hex(s.count) + ", \"compare\": " + hex(s.compare) +
           ", \"watchlo\": " + hex(s.watchlo) + ", \"watchhi\": " + hex(s.watchhi) + "}";
}

}  // namespace

std::string report_json_text(const Machine& m, const RunResult& r)
{
    const Records& rec = m.rec;
    std::string j = "{\n";
    j += "  \"stop\": \"" + std::string(stop_name(r.stop)) + "\",\n";
    j += "  \"pc\": " + hex(r.pc) + ",\n";
    j += strf("  \"insns\": %llu,\n", static_cast<unsigned long long>(r.insns));
    j += strf("  \"record_limit\": %u,\n", m.cfg.record_limit);
    j += "  \"registers\": " + registers_json(r.cpu) + ",\n";
    j += "  \"cp0\": " + cp0_json(r.cp0) + ",\n";
    j += "  \"min_sp\": " + hex(r.min_sp) + ",\n";
    if (r.fault)
        j += "  \"fault\": {\"pc\": " + hex(r.fault->pc) + ", \"insn\": " + hex(r.fault->insn) +
             ", \"what\": " + json_string(r.fault->what) + "},\n";
    else
        j += "  \"fault\": null,\n";
    if (r.kernel) {
        const KernelEntry& k = *r.kernel;
        j += "  \"kernel\": {\"pc\": " + hex(k.cpu.pc) + ", \"from_pc\": " + hex(k.from_pc) +
             strf(", \"insns\": %llu", static_cast<unsigned long long>(k.insns)) +
             ", \"t9\": " + hex(k.cpu.gpr[25]) + ", \"sp\": " + hex(k.cpu.gpr[29]) +
             ",\n    \"registers\": " + registers_json(k.cpu) +
             ",\n    \"cp0\": " + cp0_json(k.cp0) +
             strf(",\n    \"uart_idle\": %s, \"uart_transmits\": %llu",
                  k.uart_idle ? "true" : "false",
                  static_cast<unsigned long long>(k.uart_transmits)) +
             ",\n    \"digest\": {\"addr\": " + hex(m.cfg.digest_addr) +
             strf(", \"len\": %u", m.cfg.digest_len) + ", \"sha256\": " + json_string(k.digest) +
             "}},\n";
    } else {
        j += "  \"kernel\": null,\n";
    }
    std::string hexbytes;
    for (unsigned char c : rec.uart_bytes)
        hexbytes += strf("%02x", c);
    j += strf("  \"uart\": {\"transmits\": %llu, \"text\": ",
              static_cast<unsigned long long>(rec.uart.count())) +
         json_string(rec.uart_bytes) + ", \"hex\": \"" + hexbytes + "\"},\n";
    j += strf("  \"cache_ops\": {\"total\": %llu, \"by_op\": {",
              static_cast<unsigned long long>(rec.cache_ops.count()));
    bool first = true;
    for (uint32_t op = 0; op < rec.cache_op_summary.size(); ++op) {
        const CacheOpSummary& c = rec.cache_op_summary[op];
        if (!c.count)
            continue;
        j += strf("%s\"0x%02x\": {\"name\": \"%s\", \"count\": %llu, \"lowest\": ",
                  first ? "" : ", ", op, cache_op_name(op),
                  static_cast<unsigned long long>(c.count)) +
             hex(c.lowest) + ", \"highest\": " + hex(c.highest) + "}";
        first = false;
    }
    j += "}},\n";
    j += strf("  \"sync\": %llu,\n  \"ehb\": %llu,\n  \"hazard_jumps\": %llu,\n",
              static_cast<unsigned long long>(rec.sync), static_cast<unsigned long long>(rec.ehb),
              static_cast<unsigned long long>(rec.hazard_jumps));
    j += strf("  \"cp0_writes\": {\"count\": %llu, \"list\": [",
              static_cast<unsigned long long>(rec.cp0_writes.count()));
    bool more = false;
    for (const Cp0Write& w : rec.cp0_writes.kept()) {
        j += strf("%s{\"insn\": %llu, \"pc\": ", more ? ", " : "",
                  static_cast<unsigned long long>(w.insn)) +
             hex(w.pc) + strf(", \"reg\": %u, \"sel\": %u, \"written\": ", w.reg, w.sel) +
             hex(w.written) + ", \"result\": " + hex(w.result) +
             (w.known ? "" : ", \"known\": false") + "}";
        more = true;
    }
    j += "]},\n";
    j += strf("  \"flags\": {\"count\": %llu, \"list\": [",
              static_cast<unsigned long long>(rec.flags.count()));
    more = false;
    for (const Flag& f : rec.flags.kept()) {
        j += strf("%s\n    {\"insn\": %llu, \"pc\": ", more ? "," : "",
                  static_cast<unsigned long long>(f.insn)) +
             hex(f.pc) + ", \"what\": " + json_string(f.what) + "}";
        more = true;
    }
    j += "]}\n}\n";
    return j;
}

}  // namespace corvane::board
