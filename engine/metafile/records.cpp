#include "engine/metafile/records.h"

#include <cstdio>

namespace qv::mf {

std::string recordName(uint16_t function) {
    if (const RecordInfo* info = recordInfo(function)) return std::string(info->name);
    char buf[24];
    std::snprintf(buf, sizeof buf, "UNKNOWN_%04X", function);
    return buf;
}

const FieldInfo& Record::fieldNamed(std::string_view name) const {
    const RecordInfo* ri = info();
    if (!ri)
        throw std::invalid_argument("record " + recordName(function()) + " has no field '" +
                                    std::string(name) + "'");
    const FieldInfo* f = findField(*ri, name);
    if (!f)
        throw std::invalid_argument(std::string(ri->name) + " has no field '" + std::string(name) +
                                    "' (its fields: " + std::string(ri->fields) + ")");
    return *f;
}

RecordBuilder::RecordBuilder(uint16_t function) {
    putU32(buf_, 0);
    putU16(buf_, function);
}

RecordBuilder& RecordBuilder::i16(int16_t v) {
    putI16(buf_, v);
    return *this;
}
RecordBuilder& RecordBuilder::u16(uint16_t v) {
    putU16(buf_, v);
    return *this;
}
RecordBuilder& RecordBuilder::u32(uint32_t v) {
    putU32(buf_, v);
    return *this;
}
RecordBuilder& RecordBuilder::bytes(ByteSpan b) {
    buf_.insert(buf_.end(), b.begin(), b.end());
    if (buf_.size() & 1) buf_.push_back(0);
    return *this;
}
RecordBuilder& RecordBuilder::text(std::string_view s) {
    return bytes(ByteSpan(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

Bytes RecordBuilder::finish() const {
    Bytes out = buf_;
    wrU32(out.data(), uint32_t(out.size() / 2));
    return out;
}

}  // namespace qv::mf
