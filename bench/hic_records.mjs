// Prints one chromosome's raw (NONE) intra records of a .hic file as a pair list, "bin1 bin2 count" (bins
// from 0 along the chromosome), read with the npm package hic-straw (npm ci in bench/ installs it).
// Usage: node bench/hic_records.mjs FILE CHROM BIN_SIZE
import fs from "node:fs";
import Straw from "hic-straw/dist/hic-straw.esm.js";

const [path, chrom, binSize] = process.argv.slice(2);
const descriptor = fs.openSync(path, "r");
const file = {
    async read(position, length) {
        const buffer = Buffer.alloc(length);
        const got = fs.readSync(descriptor, buffer, 0, length, position);
        return buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + got);
    },
};
const straw = new Straw({ file });
const meta = await straw.getMetaData();
const size = meta.chromosomes.find((c) => c.name === chrom).size;
const region = { chr: chrom, start: 0, end: size };
const records = await straw.getContactRecords("NONE", region, region, "BP", Number(binSize));
const lines = records.map((r) => `${r.bin1} ${r.bin2} ${r.counts}`);
process.stdout.write(lines.join("\n") + "\n");
