// The reference reading of a .hic file by hic-straw, for the tests: `node straw_records.mjs FILE
// meta` prints its version, resolutions, chromosomes and normalizations as JSON; `node
// straw_records.mjs FILE records NORM CHROM BIN` prints the records of the chromosome with
// itself, "bin1 bin2 value" a line; `... bg2 NORM CHROM BIN` the same as BG2 pixels.
import HicStraw from 'hic-straw/dist/hic-straw.esm.js';
import fs from 'fs';

// The file interface hic-straw reads through: read(position, length) -> ArrayBuffer.
class LocalFile {
    constructor(path) {
        this.fd = fs.openSync(path, 'r');
        this.size = fs.fstatSync(this.fd).size;
    }
    async read(position, length) {
        if (length === undefined) length = this.size - position;
        length = Math.max(0, Math.min(length, this.size - position));
        const buffer = Buffer.alloc(length);
        const got = fs.readSync(this.fd, buffer, 0, length, position);
        return buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + got);
    }
}

const [path, mode, norm, chrom, bin] = process.argv.slice(2);
const straw = new HicStraw({file: new LocalFile(path)});
const meta = await straw.getMetaData();
if (mode === 'meta') {
    const chromosomes = meta.chromosomes.map(c => [c.name, c.size]);
    let normalizations = [];
    try {
        normalizations = await straw.getNormalizationOptions();
    } catch (error) {
        normalizations = ['NONE'];  // a file without normalization vectors
    }
    console.log(JSON.stringify({version: meta.version, resolutions: meta.resolutions, chromosomes, normalizations}));
} else {
    const size = meta.chromosomes.find(c => c.name === chrom).size;
    const region = {chr: chrom, start: 0, end: size};
    const binSize = Number(bin);
    const records = await straw.getContactRecords(norm, region, region, 'BP', binSize);
    const lines = records.map(r => {
        if (mode === 'records') return `${r.bin1}\t${r.bin2}\t${r.counts}`;
        const end = b => Math.min((b + 1) * binSize, size);
        return `${chrom}\t${r.bin1 * binSize}\t${end(r.bin1)}\t${chrom}\t${r.bin2 * binSize}\t${end(r.bin2)}\t${r.counts}`;
    });
    process.stdout.write(lines.join('\n') + (lines.length ? '\n' : ''));
}
