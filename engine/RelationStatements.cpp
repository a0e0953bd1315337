#include "RelationStatements.h"

#include "Dictionary.h"
#include "Findings.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "Processors.h"
#include "RelationChunk.h"
#include "RelationKind.h"
#include "RunStopped.h"
#include "StopCheck.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// About this many relations a run of table types, so that the runs written
// ahead hold a few megabytes at the most.
constexpr std::size_t relationsPerChunk = 2048;

// The runs of table types, in name-map order, and which many-to-many rows
// write their pair: the first row of a pair the pass meets writes it.
std::vector<RelationChunk> plan(RelationContext& context)
{
    const Dictionary& dictionary = context.dictionary;
    const auto& types = dictionary.tableTypes();
    std::vector<bool> pairDone(dictionary.nameCount());
    std::vector<RelationChunk> chunks;
    std::size_t relations = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (chunks.empty() || relations >= relationsPerChunk) {
            if (!chunks.empty())
                chunks.back().lastType = i;
            chunks.emplace_back();
            chunks.back().firstType = i;
            chunks.back().firstPair = context.pairWritten.size();
            relations = 0;
        }
        const auto [first, last] = dictionary.relationsOf(types[i].typeId);
        relations += last - first;
        for (auto place = first; place < last; ++place) {
            const auto& r = dictionary.relationInTypeOrder(place);
            if (r.relType != relationManyToMany)
                continue;
            const bool writes = !pairDone[r.relName];
            context.pairWritten.push_back(writes);
            if (writes)
                pairDone[r.relName] = pairDone[r.invRelName] = true;
        }
    }
    if (!chunks.empty())
        chunks.back().lastType = types.size();
    return chunks;
}

// Threads that write the runs ahead of the one the file takes next, in
// order; none for a small dictionary or a process that may use a single
// processor (there they only cost the switches between them).
class ChunkWriters {
public:
    ChunkWriters(RelationContext& context, std::vector<RelationChunk>& chunks)
        : context_(context),
          chunks_(chunks),
          inline_(context)
    {
        const unsigned processors = usableProcessors();
        const std::size_t threads =
            chunks.size() < 4 ? 0 : std::min<std::size_t>({processors > 1 ? processors - 1 : 0, 3, chunks.size()});
        ready_.assign(chunks.size(), false);
        window_ = threads + 2;
        threads_.reserve(threads);
        try {
            for (std::size_t t = 0; t < threads; ++t)
                threads_.push_back(odbc::startThread([this] { work(); }));
        } catch (...) {
            // A thread the system cannot start fails the run, after those started.
            stop();
            throw;
        }
    }
    ~ChunkWriters() { stop(); }
    ChunkWriters(const ChunkWriters&) = delete;
    ChunkWriters& operator=(const ChunkWriters&) = delete;

    // The run at `index`, written; every run before it has been taken.
    RelationChunk& take(std::size_t index)
    {
        if (threads_.empty()) {
            inline_.write(chunks_[index]);
            return chunks_[index];
        }
        std::unique_lock lock(mutex_);
        taken_ = index;
        changed_.notify_all();
        changed_.wait(lock, [&] { return ready_[index] || failure_; });
        if (failure_)
            std::rethrow_exception(failure_);
        return chunks_[index];
    }

private:
    void stop() noexcept
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& thread : threads_)
            thread.join();
    }

    void work()
    {
        ChunkWriter writer(context_);
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || (next_ < chunks_.size() && next_ < taken_ + window_); });
            if (stopping_ || failure_ || next_ >= chunks_.size())
                return;
            const std::size_t index = next_++;
            lock.unlock();
            std::exception_ptr failure;
            try {
                writer.write(chunks_[index]);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure)
                failure_ = failure;
            ready_[index] = true;
            changed_.notify_all();
        }
    }

    RelationContext& context_;
    std::vector<RelationChunk>& chunks_;
    ChunkWriter inline_; // without threads
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> ready_;
    std::size_t next_ = 0;  // the next run a thread writes
    std::size_t taken_ = 0; // the run the file takes next
    std::size_t window_ = 1;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

void pump(ParentForm* form)
{
    if (form && !form->pumpEvents())
        throw RunStopped();
}

void append(Findings::Kind& to, Findings::Kind& from)
{
    to.rows.insert(to.rows.end(), std::make_move_iterator(from.rows.begin()), std::make_move_iterator(from.rows.end()));
    to.found += from.found;
}

} // namespace

std::size_t writeRelationStatements(const Dictionary& dictionary, std::string_view strTableList, OutputSlot* slot,
                                    std::string_view alias, std::string_view owner, ParentForm* form,
                                    Findings& findings, NamedTables& namedTables, const CatalogueColumns* columns)
{
    RelationContext context(dictionary, strTableList, namedTables, alias, owner, findings.listed, columns);
    std::map<std::string, std::size_t> parentsWithoutObjid; // with the statements naming each
    std::vector<RelationChunk> chunks = plan(context);
    std::size_t relationships = 0;
    {
        ChunkWriters writers(context, chunks);
        const auto& types = dictionary.tableTypes();
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            RelationChunk& chunk = writers.take(c);
            // The host hears of every table type and relation row in turn.
            for (std::size_t i = chunk.firstType; i < chunk.lastType; ++i) {
                pump(form);
                const auto [first, last] = dictionary.relationsOf(types[i].typeId);
                for (auto place = first; place < last; ++place)
                    pump(form);
                if (form)
                    form->progressBar("ProgressBar3").setValue(static_cast<int>(2 * i));
            }
            if (slot)
                slot->writeLines(chunk.text);
            relationships += chunk.relationships;
            append(findings.missingTables, chunk.findings.missingTables);
            append(findings.unmatchedLinkTables, chunk.findings.unmatchedLinkTables);
            append(findings.missingInverses, chunk.findings.missingInverses);
            append(findings.missingJoinColumns, chunk.findings.missingJoinColumns);
            append(findings.missingFocusColumns, chunk.findings.missingFocusColumns);
            append(findings.nonIntegerJoinColumns, chunk.findings.nonIntegerJoinColumns);
            for (std::string& parent : chunk.parentsWithoutObjid)
                ++parentsWithoutObjid[std::move(parent)];
            for (const std::string* name : chunk.named)
                namedTables.find(*name)->second = true;
            const RelationChunk spent = std::move(chunk); // its text's memory goes with it
            (void)spent;
        }
    }
    for (const RelationContext::TypeTable& table : context.typeTables)
        if (table.named)
            namedTables.find(*table.named)->second = true;

    for (const auto& [parent, statements] : parentsWithoutObjid)
        findings.note(findings.parentsWithoutObjid, [&] {
            return parent + ", the parent of " + std::to_string(statements) +
                   (statements == 1 ? " relationship statement" : " relationship statements");
        });

    std::vector<std::pair<std::string_view, std::uint32_t>> repeated;
    for (Dictionary::Name name = 0; name < context.timesWritten.size(); ++name)
        if (context.timesWritten[name] > 1)
            repeated.emplace_back(dictionary.text(name), context.timesWritten[name]);
    std::ranges::sort(repeated);
    for (const auto& [name, times] : repeated)
        findings.note(findings.repeatedNames,
                      [&] { return std::string(name) + ": " + std::to_string(times) + " times"; });

    // Rows the pass never reaches, or reaches without writing.
    std::vector<std::int32_t> mapped;
    mapped.reserve(dictionary.tableTypes().size());
    for (const auto& type : dictionary.tableTypes())
        mapped.push_back(type.typeId);
    std::ranges::sort(mapped);
    for (std::uint32_t position = 0; position < dictionary.relationCount(); ++position) {
        const auto& r = dictionary.relation(position);
        const auto row = [&] {
            return "type_id " + std::to_string(r.typeId) + " rel_name '" + std::string(dictionary.text(r.relName)) +
                   "'";
        };
        if (!std::ranges::binary_search(mapped, r.typeId))
            findings.note(findings.unmappedRows, row);
        if (r.relType < 0 || r.relType > 5)
            findings.note(findings.unknownKinds, [&] { return row() + ": rel_type " + std::to_string(r.relType); });
    }
    return relationships;
}
