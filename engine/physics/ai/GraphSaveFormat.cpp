/*
 * Turns a graph into text and back. Saving measures the records, writes them into a block of
 * exactly that size, compresses it and encodes the result; loading undoes those steps in reverse
 * order. Row records hold chunk records, which hold node and connection records, each behind a
 * 64-bit size. The write and read functions mirror each other field by field, so a change to one
 * side needs the same change on the other.
 */
#include "physics/ai/GraphSaveFormat.h"
#include <bit>
#include <limits>
#include "foundation/Base64.h"
#include "foundation/ByteCursor.h"
#include "foundation/Exception.h"
#include "foundation/content/GzipClient.h"
#include "win32/ComPtr.h"

namespace {

constexpr std::uint64_t kBlockLimit = std::numeric_limits<std::uint32_t>::max();

// Writing. The same writer runs over a measuring cursor and a real one; a
// record's size prefix comes from measuring that record alone first.

template <class Write>
void WriteRecord(ByteCursor& out, const Write& write) {
  // A measuring pass needs only the prefix's eight bytes, not its value. Without this branch each
  // record would be measured and then written again at every nesting level, doubling the work
  // three times over for a node.
  if (out.Measuring()) {
    out.WriteU64(0);
    write(out);
    return;
  }
  ByteCursor measure;
  write(measure);
  // A node record has 4 bytes of number, 12 of id and 16 of position, so its prefix says 32 and it
  // takes 40 bytes in all.
  out.WriteU64(measure.Remaining());
  write(out);
}

void WriteI32(ByteCursor& out, std::int32_t value) { out.WriteU32(static_cast<std::uint32_t>(value)); }
void WriteF32(ByteCursor& out, float value) { out.WriteU32(std::bit_cast<std::uint32_t>(value)); }

void WriteId(ByteCursor& out, const GraphId& id) {
  WriteI32(out, id.chunk_x);
  WriteI32(out, id.chunk_y);
  out.WriteU32(id.node);
}

void WriteConnections(ByteCursor& out, const GraphConnectionSet& connections) {
  out.WriteU32(static_cast<std::uint32_t>(connections.size()));
  for (const auto& entry : connections) {
    WriteRecord(out, [&](ByteCursor& record) {
      WriteId(record, entry.first.first);
      WriteId(record, entry.first.second);
      // Two ids of 12 bytes and this number make a record of 28 bytes.
      record.WriteU32(entry.second);
    });
  }
}

// The map key is written beside chunk.x because loaded data may hold a chunk whose x differs from
// its key, and saving has to keep both.
void WriteChunk(ByteCursor& out, std::int32_t key, const GraphChunkData& chunk) {
  WriteI32(out, key);
  WriteI32(out, chunk.x);
  WriteI32(out, chunk.y);
  out.WriteU32(chunk.next_node);
  out.WriteU32(static_cast<std::uint32_t>(chunk.nodes.size()));
  for (const auto& entry : chunk.nodes) {
    const GraphNode& node = entry.second;
    WriteRecord(out, [&](ByteCursor& record) {
      record.WriteU32(entry.first);
      WriteId(record, node.id);
      WriteF32(record, node.position.x);
      WriteF32(record, node.position.y);
      WriteF32(record, node.position.z);
      WriteF32(record, node.position.w);
    });
  }
  WriteConnections(out, chunk.source_connections);
  WriteConnections(out, chunk.destination_connections);
}

// Maps are written in iteration order, so equal graphs can give different bytes. Compare loaded
// graphs, not their saved form.
void WriteGraph(ByteCursor& out, const GraphData& data) {
  out.WriteU32(static_cast<std::uint32_t>(data.rows.size()));
  for (const auto& row : data.rows) {
    WriteRecord(out, [&](ByteCursor& rowRecord) {
      WriteI32(rowRecord, row.first);
      rowRecord.WriteU32(static_cast<std::uint32_t>(row.second.size()));
      for (const auto& chunk : row.second) {
        WriteRecord(rowRecord, [&](ByteCursor& chunkRecord) { WriteChunk(chunkRecord, chunk.first, chunk.second); });
      }
    });
  }
}

// Reading. Every read is checked against what its own cursor holds, so
// nothing is read past a record, and no count is trusted beyond the records
// actually present.

[[noreturn]] void Invalid(const std::string& what) { throw Exception("Invalid AI graph data: " + what); }

std::uint32_t ReadU32(ByteCursor& in, const char* record) {
  if (in.Remaining() < 4) Invalid(std::string("the ") + record + " ends inside its fields");
  return in.ReadU32();
}
std::int32_t ReadI32(ByteCursor& in, const char* record) { return static_cast<std::int32_t>(ReadU32(in, record)); }
float ReadF32(ByteCursor& in, const char* record) { return std::bit_cast<float>(ReadU32(in, record)); }

GraphId ReadId(ByteCursor& in, const char* record) {
  GraphId id;
  id.chunk_x = ReadI32(in, record);
  id.chunk_y = ReadI32(in, record);
  id.node = ReadU32(in, record);
  return id;
}

// The next of count records (index counts from 0) as a cursor of its own.
ByteCursor ReadRecord(ByteCursor& in, const char* record, std::uint32_t index, std::uint32_t count) {
  // index equals the number of records already read. A count of 4294967295 with nothing behind it
  // fails here on the first pass.
  if (in.Remaining() < 8) {
    Invalid(std::to_string(count) + " " + record + "s are announced but only " + std::to_string(index) +
            " are present");
  }
  const std::uint64_t size = in.ReadU64();
  // The size is held against what is left of the enclosing record, so a nested record cannot reach
  // into its parent's neighbour: a prefix of 100 with 40 bytes left throws.
  if (size > in.Remaining()) {
    Invalid("a " + std::string(record) + " of " + std::to_string(size) + " bytes with only " +
            std::to_string(in.Remaining()) + " left");
  }
  // The callers' loops rely on Take moving in past the whole record, so that the next prefix is
  // found even when fields of this one stay unread.
  return in.Take(size);
}

void ReadConnections(ByteCursor& in, GraphConnectionSet& connections, const char* record) {
  connections.clear();
  const std::uint32_t count = ReadU32(in, "chunk record");
  for (std::uint32_t i = 0; i < count; ++i) {
    ByteCursor fields = ReadRecord(in, record, i, count);
    GraphConnection connection;
    connection.first = ReadId(fields, record);
    connection.second = ReadId(fields, record);
    const std::uint32_t value = ReadU32(fields, record);
    // For a repeated connection the first value stays, while a repeated node number in ReadChunk
    // overwrites the earlier node.
    connections.try_emplace(connection, value);
  }
}

void ReadChunk(ByteCursor& in, GraphRow& row) {
  // A key seen before in this row finds the chunk already read. Its nodes and connections are
  // cleared before being filled again, so the last record wins as a whole.
  GraphChunkData& chunk = row[ReadI32(in, "chunk record")];
  chunk.x = ReadI32(in, "chunk record");
  chunk.y = ReadI32(in, "chunk record");
  chunk.next_node = ReadU32(in, "chunk record");
  chunk.nodes.clear();
  // The count is not used to reserve space, since it is only a claim until the records turn up.
  const std::uint32_t count = ReadU32(in, "chunk record");
  for (std::uint32_t i = 0; i < count; ++i) {
    ByteCursor fields = ReadRecord(in, "node record", i, count);
    GraphNode& node = chunk.nodes[ReadU32(fields, "node record")];
    node.id = ReadId(fields, "node record");
    node.position.x = ReadF32(fields, "node record");
    node.position.y = ReadF32(fields, "node record");
    node.position.z = ReadF32(fields, "node record");
    node.position.w = ReadF32(fields, "node record");
  }
  ReadConnections(in, chunk.source_connections, "source connection record");
  ReadConnections(in, chunk.destination_connections, "destination connection record");
}

void ReadRow(ByteCursor& in, GraphData& data) {
  GraphRow& row = data.rows[ReadI32(in, "row record")];
  // A later row with the same key replaces the earlier one instead of merging with it.
  row.clear();
  const std::uint32_t count = ReadU32(in, "row record");
  for (std::uint32_t i = 0; i < count; ++i) {
    ByteCursor chunk = ReadRecord(in, "chunk record", i, count);
    ReadChunk(chunk, row);
  }
}

// The compression library counts bytes in 32 bits.
void CheckBlockSize(std::uint64_t size) {
  if (size > kBlockLimit) {
    throw Exception("The AI graph data of " + std::to_string(size) + " bytes is more than the " +
                    std::to_string(kBlockLimit) + " the compression library takes");
  }
}

// The output of one compression object over the block; a non-zero limit
// bounds it, so that the object never allocates past it.
std::vector<std::uint8_t> RunGzip(BYTE compress, const std::uint8_t* bytes, std::uint64_t size, std::uint64_t limit) {
  // This has to precede the narrowing cast for Process, where 4294967297 would arrive as 1.
  CheckBlockSize(size);
  ComPtr<IGzip> gzip;
  ThrowIfFailed(CreateGzipObject(gzip.GetAddressOf()));
  if (limit != 0) {
    ComPtr<IGzipBound> bound;
    ThrowIfFailed(gzip->QueryInterface(uuid_of<IGzipBound>(), reinterpret_cast<void**>(bound.GetAddressOf())));
    ThrowIfFailed(bound->SetOutputLimit(limit));
  }
  ThrowIfFailed(gzip->Init(compress));
  const HRESULT processed = gzip->Process(static_cast<UINT32>(size), bytes);
  // Passing the limit is a fault of the data and gets a message of its own; other failures keep
  // their HRESULT.
  if (limit != 0 && processed == GZIP_E_OUTPUT_LIMIT) {
    throw Exception("Invalid AI graph data: it inflates to more than " + std::to_string(limit) + " bytes");
  }
  ThrowIfFailed(processed);
  INT32 length = 0;
  ThrowIfFailed(gzip->GetSize(&length));
  // Cast to size_t, a negative length would become an enormous allocation.
  if (length < 0) throw Exception("The compression library gave a negative size: " + std::to_string(length));
  std::vector<std::uint8_t> output(static_cast<std::size_t>(length));
  if (length > 0) ThrowIfFailed(gzip->GetData(static_cast<UINT32>(length), output.data()));
  return output;
}

}  // namespace

std::vector<std::uint8_t> WriteGraphBytes(const GraphData& data) {
  // Both passes must see the same graph, because the block is sized by the first and filled by the
  // second. An empty graph takes 4 bytes, its row count.
  ByteCursor measure;
  WriteGraph(measure, data);
  CheckBlockSize(measure.Remaining());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(measure.Remaining()));
  ByteCursor out(bytes.data(), bytes.size());
  WriteGraph(out, data);
  return bytes;
}

std::shared_ptr<GraphData> ReadGraphBytes(const std::uint8_t* bytes, std::uint64_t size) {
  auto data = std::make_shared<GraphData>();
  ByteCursor in = ByteCursor::Reading(bytes, size);
  const std::uint32_t count = ReadU32(in, "graph header");
  // The graph is returned only after the last row; an exception before that discards the
  // half-filled one.
  for (std::uint32_t i = 0; i < count; ++i) {
    ByteCursor row = ReadRecord(in, "row record", i, count);
    ReadRow(row, *data);
  }
  return data;
}

std::vector<std::uint8_t> CompressGraphBytes(const std::uint8_t* bytes, std::uint64_t size) {
  // The zero limit leaves compressed output unbounded; the size limit is for inflating, where a
  // small block can grow very large.
  return RunGzip(1, bytes, size, 0);
}

std::vector<std::uint8_t> DecompressGraphBytes(const std::uint8_t* bytes, std::uint64_t size) {
  return RunGzip(0, bytes, size, kGraphDataLimit);
}

std::string SaveGraphData(const GraphData& data) {
  const std::vector<std::uint8_t> bytes = WriteGraphBytes(data);
  const std::vector<std::uint8_t> compressed = CompressGraphBytes(bytes.data(), bytes.size());
  return Base64Encode(compressed.data(), compressed.size());
}

std::shared_ptr<GraphData> LoadGraphData(const std::string& text) {
  const ByteBuffer compressed = Base64Decode(text);
  const std::vector<std::uint8_t> bytes = DecompressGraphBytes(compressed.data.get(), compressed.length);
  // Values are copied into the graph, so it does not depend on bytes after the return.
  return ReadGraphBytes(bytes.data(), bytes.size());
}
