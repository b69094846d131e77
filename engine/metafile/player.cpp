#include "engine/metafile/gdi.h"

namespace qv::mf {

namespace {

ByteSpan firstBytes(const Record& r, size_t bytes) {
    ByteSpan p = r.params();
    return p.first(bytes < p.size() ? bytes : p.size());
}

// TEXTOUT is performed as the equivalent EXTTEXTOUT without options.
void playTextOut(Dc& dc, const Record& r) {
    const TextOutLayout t = decodeTextOut(r);
    if (!t.fits) return;
    const std::string_view text = t.text(r);
    Bytes p;
    putI16(p, t.y(r));
    putI16(p, t.x(r));
    putU16(p, uint16_t(t.length));
    putU16(p, 0);
    p.insert(p.end(), text.begin(), text.end());
    dc.perform(uint16_t(Fn::ExtTextOut), p);
}

}  // namespace

bool PlayMetaFileRecord(Dc& dc, HandleTable& table, const Record& r, unsigned /*count*/) {
    const RecordInfo* info = r.info();
    if (!info) return false;  // functions we do not know are not performed
    const uint16_t fn = r.function();
    if (createsObject(fn)) {
        table.add(createObjectFromRecord(r));
        return true;
    }
    switch (Fn(fn)) {
        case Fn::Eof:
            return false;
        case Fn::SelectObject: {
            const GdiObjectPtr& obj = table.get(RecordOf<Fn::SelectObject>(r).get("object"));
            if (!obj) return false;
            dc.selectObject(obj);
            return true;
        }
        case Fn::SelectPalette: {
            const GdiObjectPtr& obj = table.get(RecordOf<Fn::SelectPalette>(r).get("palette"));
            if (!obj || obj->kind != ObjectKind::Palette) return false;
            dc.selectPalette(obj);
            return true;
        }
        case Fn::SelectClipRegion: {
            const GdiObjectPtr& obj = table.get(RecordOf<Fn::SelectClipRegion>(r).get("region"));
            if (obj && obj->kind == ObjectKind::Region) {
                dc.selectClipRegion(obj);
            } else {
                dc.perform(fn, firstBytes(r, info->fixedBytes));
            }
            return true;
        }
        case Fn::DeleteObject: {
            size_t slot = RecordOf<Fn::DeleteObject>(r).get("object");
            GdiObjectPtr obj = table.get(slot);
            if (!obj) return false;
            DeleteObject(obj);
            table.clear(slot);
            return true;
        }
        case Fn::TextOut:
            playTextOut(dc, r);
            return true;
        case Fn::SetTextAlign:
            dc.setTextAlign(uint16_t(RecordOf<Fn::SetTextAlign>(r).get("align")));
            return true;
        case Fn::SetWindowExt: {
            const RecordOf<Fn::SetWindowExt> ext(r);
            dc.setWindowExt(int16_t(ext.get("x")), int16_t(ext.get("y")));
        }
            return true;
        case Fn::SetWindowOrg: {
            const RecordOf<Fn::SetWindowOrg> org(r);
            dc.setWindowOrg(int16_t(org.get("x")), int16_t(org.get("y")));
        }
            return true;
        case Fn::SetMapMode:
            dc.setMapMode(uint16_t(RecordOf<Fn::SetMapMode>(r).get("mode")));
            return true;
        default:
            break;
    }
    // Everything else is performed as it stands, at the size its fields need.
    switch (info->tail) {
        case Tail::None:
            dc.perform(fn, firstBytes(r, info->fixedBytes));
            break;
        case Tail::Points:
            dc.perform(fn, firstBytes(r, 2 + 4 * size_t(r.u16(0))));  // count, points
            break;
        case Tail::PolyPoints:
            dc.perform(fn, firstBytes(r, size_t(decodePolyPolygon(r).bytes())));
            break;
        default:
            dc.perform(fn, r.params());
            break;
    }
    return true;
}

bool EnumMetaFile(Dc& dc, const Metafile& mf, EnumProc proc, void* context) {
    HandleTable table(mf.header().numObjects);
    Bytes scratch;
    RecordCursor cursor(mf.bits());
    for (RecordStep s = cursor.next(); s.kind == RecordStep::Ok; s = cursor.next()) {
        // The callback gets a copy it may change; the picture stays as it is.
        const ByteSpan bytes(s.record.data(), s.record.byteSize());
        scratch.assign(bytes.begin(), bytes.end());
        MutableRecord rec(scratch.data(), scratch.size());
        if (proc(dc, table, rec, unsigned(table.size()), context) != 1) return false;
    }
    return true;
}

bool PlayMetaFile(Dc& dc, const Metafile& mf) {
    return EnumMetaFile(
        dc, mf,
        [](Dc& d, HandleTable& t, MutableRecord& r, unsigned n, void*) {
            PlayMetaFileRecord(d, t, r, n);
            return 1;
        },
        nullptr);
}

}  // namespace qv::mf
