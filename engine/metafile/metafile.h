// In-memory Windows metafiles: the picture handle and its bits.
//
// A Metafile owns the WMF bytes (METAHEADER first, META_EOF last). It is only
// ever built from bytes that passed validation, so every record in it fits
// inside the buffer and the passes can walk it without further size checks on
// the record chain itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/metafile/bytes.h"
#include "engine/metafile/records.h"

namespace qv::mf {

// METAHEADER, 18 bytes.
struct MetaHeader {
    uint16_t type = 1;        // 1 memory, 2 disk
    uint16_t headerSize = 9;  // words
    uint16_t version = 0x0300;
    uint32_t sizeWords = 0;  // the whole picture, header and EOF included
    uint16_t numObjects = 0;
    uint32_t maxRecord = 0;  // words
    uint16_t numParams = 0;

    static constexpr size_t kBytes = 18;
    static MetaHeader read(ByteSpan b);  // b must hold at least 18 bytes
    void write(uint8_t* out) const;
};

class Metafile {
  public:
    // `bits` must be a validated picture of `records` records before META_EOF.
    Metafile(Bytes bits, size_t records) : bits_(std::move(bits)), records_(records) {}
    const Bytes& bits() const { return bits_; }
    MetaHeader header() const { return MetaHeader::read(bits_); }
    // Number of records before META_EOF (validated at construction time).
    size_t recordCount() const { return records_; }

  private:
    Bytes bits_;
    size_t records_ = 0;
};

using MetafileHandle = std::unique_ptr<Metafile>;

// Checks WMF bytes (METAHEADER first) and builds a picture from them.
// On failure returns null and, when `error` is given, says what is wrong and
// where ("record 12 at offset 0x1A4 (POLYLINE): says 500 points but holds 3");
// offsets are counted from baseOffset (the size of a placeable header before it).
// Records after META_EOF are dropped. The header's size field may be larger
// than the data (some writers count more); nothing is read past the data.
MetafileHandle parseMetafile(ByteSpan bits, std::string* error = nullptr, size_t baseOffset = 0);
// The same, taking over the bytes instead of copying them.
MetafileHandle parseMetafile(Bytes&& bits, std::string* error = nullptr, size_t baseOffset = 0);

// What is wrong with a record whose size fits its buffer: a point count, string
// length, bitmap or other field that promises more than the record holds.
// Empty when the record is sound (or its function is unknown: never read).
std::string recordFault(const Record& r);

// The one walk over the records of WMF bytes (METAHEADER first): each step
// gives the record at the current offset, or says why there is none.
struct RecordStep {
    enum Kind : uint8_t {
        Ok,        // a record before META_EOF; the cursor moved past it
        End,       // META_EOF; the cursor stays
        NoEnd,     // the bytes end before META_EOF
        CutOff,    // fewer than 6 bytes left: no record header
        TooSmall,  // a size of fewer than 3 words
        PastEnd,   // the size runs past the bytes
    };
    Kind kind = NoEnd;
    size_t offset = 0;   // of the record, from the METAHEADER
    uint32_t words = 0;  // the record's size word (when there is a header)
    uint16_t function = 0;
    Record record;  // Ok and End: the whole record
};

class RecordCursor {
  public:
    explicit RecordCursor(ByteSpan bits) : bits_(bits) {}
    RecordStep next() {
        RecordStep s;
        s.offset = off_;
        if (off_ == bits_.size()) return s;
        if (!fits(bits_.size(), off_, 6)) {
            s.kind = RecordStep::CutOff;
            return s;
        }
        s.words = rdU32(&bits_[off_]);
        s.function = rdU16(&bits_[off_ + 4]);
        if (s.words < 3) {
            s.kind = RecordStep::TooSmall;
            return s;
        }
        if (uint64_t(s.words) * 2 > bits_.size() - off_) {
            s.kind = RecordStep::PastEnd;
            return s;
        }
        s.record = Record(&bits_[off_], size_t(s.words) * 2);
        if (s.function == 0) {
            s.kind = RecordStep::End;
            return s;
        }
        s.kind = RecordStep::Ok;
        off_ += size_t(s.words) * 2;
        return s;
    }

  private:
    ByteSpan bits_;
    size_t off_ = MetaHeader::kBytes;
};

// Calls fn(record, offset) for every record before META_EOF of a validated
// picture; offsets count from the METAHEADER. The records are read only.
template <class Fn>
void forEachRecord(const Metafile& mf, Fn&& fn);

// The platform's names for the same services.
MetafileHandle SetMetaFileBitsEx(uint32_t size, const uint8_t* bits);
// With buffer null: the size in bytes. Otherwise copies min(size, bytes) and
// returns the number copied; 0 for a null picture.
uint32_t GetMetaFileBitsEx(const Metafile* mf, uint32_t size, uint8_t* buffer);
MetafileHandle CopyMetaFileW(const Metafile* mf);
void DeleteMetaFile(MetafileHandle& mf);

template <class Fn>
void forEachRecord(const Metafile& mf, Fn&& fn) {
    RecordCursor cursor(mf.bits());
    for (RecordStep s = cursor.next(); s.kind == RecordStep::Ok; s = cursor.next())
        fn(std::as_const(s.record), s.offset);
}

}  // namespace qv::mf
