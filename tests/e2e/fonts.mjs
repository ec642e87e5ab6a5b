// TrueType fonts made to measure for the cases: one glyph and the tables a browser requires,
// padded with a table no browser reads to reach the size asked for.
const u16 = (v) => {
  const b = Buffer.alloc(2);
  b.writeUInt16BE(v & 0xffff);
  return b;
};
const i16 = (v) => {
  const b = Buffer.alloc(2);
  b.writeInt16BE(v);
  return b;
};
const u32 = (v) => {
  const b = Buffer.alloc(4);
  b.writeUInt32BE(v >>> 0);
  return b;
};
const cat = (...parts) => Buffer.concat(parts);
const padded = (b) => cat(b, Buffer.alloc((4 - (b.length % 4)) % 4));

function checksum(table) {
  const b = padded(table);
  let sum = 0;
  for (let i = 0; i < b.length; i += 4) sum = (sum + b.readUInt32BE(i)) >>> 0;
  return sum;
}

function nameTable(family) {
  const strings = [[1, family], [2, "Regular"], [3, family], [4, family], [6, family]];
  const records = [];
  const data = [];
  let offset = 0;
  for (const [id, text] of strings) {
    const bytes = Buffer.from(text, "utf16le").swap16();
    records.push(cat(u16(3), u16(1), u16(0x409), u16(id), u16(bytes.length), u16(offset)));
    data.push(bytes);
    offset += bytes.length;
  }
  return cat(u16(0), u16(strings.length), u16(6 + 12 * strings.length), ...records, ...data);
}

// A font file of at least `size` bytes (its own few hundred bytes when size is smaller).
export function fontOfSize(size = 0) {
  // A triangle, its points on the curve, coordinates as 16-bit steps; padded to an even length.
  const glyph = cat(i16(1), i16(0), i16(0), i16(500), i16(700), u16(2), u16(0), Buffer.from([1, 1, 1]),
    i16(0), i16(500), i16(-250), i16(0), i16(0), i16(700), Buffer.alloc(1));
  const tables = {
    "OS/2": cat(u16(4), i16(500), u16(400), u16(5), u16(0), i16(650), i16(600), i16(0), i16(75), i16(650),
      i16(600), i16(0), i16(350), i16(50), i16(250), i16(0), Buffer.alloc(10), u32(0), u32(0), u32(0), u32(0),
      Buffer.from("NONE"), u16(0x40), u16(0x20), u16(0x20), i16(800), i16(-200), i16(0), u16(800), u16(200),
      u32(0), u32(0), i16(500), i16(700), u16(0), u16(0x20), u16(0)),
    // One segment that maps nothing: the font only has to load.
    cmap: cat(u16(0), u16(1), u16(3), u16(1), u32(12), u16(4), u16(24), u16(0), u16(2), u16(2), u16(0), u16(0),
      u16(0xffff), u16(0), u16(0xffff), u16(1), u16(0)),
    glyf: glyph,
    head: cat(u32(0x00010000), u32(0x00010000), u32(0), u32(0x5f0f3cf5), u16(0x000b), u16(1000), Buffer.alloc(16),
      i16(0), i16(0), i16(500), i16(700), u16(0), u16(8), i16(2), i16(0), i16(0)),
    hhea: cat(u32(0x00010000), i16(800), i16(-200), i16(0), u16(500), i16(0), i16(0), i16(500), i16(1), i16(0),
      i16(0), Buffer.alloc(8), i16(0), u16(1)),
    hmtx: cat(u16(500), i16(0)),
    loca: cat(u16(0), u16(glyph.length / 2)),
    maxp: cat(u32(0x00010000), u16(1), u16(3), u16(1), u16(0), u16(0), u16(2), ...Array(8).fill(u16(0))),
    name: nameTable("Measured"),
    post: cat(u32(0x00030000), u32(0), i16(-100), i16(50), u32(0), u32(0), u32(0), u32(0), u32(0)),
  };
  const count = Object.keys(tables).length + 1;
  const own = 12 + 16 * count + Object.values(tables).reduce((n, t) => n + padded(t).length, 0);
  tables.zpad = Buffer.alloc(Math.max(4, size - own), 0x5a);

  const tags = Object.keys(tables).sort();
  let search = 1;
  let selector = 0;
  while (search * 2 <= tags.length) {
    search *= 2;
    selector++;
  }
  const directory = [cat(u32(0x00010000), u16(tags.length), u16(search * 16), u16(selector), u16((tags.length - search) * 16))];
  const bodies = [];
  let offset = 12 + 16 * tags.length;
  for (const tag of tags) {
    const table = tables[tag];
    directory.push(cat(Buffer.from(tag.padEnd(4, " ")), u32(checksum(table)), u32(offset), u32(table.length)));
    bodies.push(padded(table));
    offset += padded(table).length;
  }
  return cat(...directory, ...bodies);
}
