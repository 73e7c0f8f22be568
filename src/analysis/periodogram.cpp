#include "analysis/periodogram.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "analysis/fault_policy.h"
#include "analysis/frequency_record.h"
#include "analysis/sweep_blocks.h"
#include "analysis/sweep_observations.h"
#include "analysis/sweep_pipeline.h"
#include "analysis/sweep_plan.h"
#include "analysis/sweep_progress.h"
#include "recordio/field_formatter.h"
#include "recordio/text_unit.h"
#include "recordio/unit_reader.h"
#include "runtime/interruption.h"
#include "runtime/terminal.h"

namespace dft {

template <typename Faults>
TrialGrid trialGridWith(const SeriesSummary& summary, std::int32_t frequencyCount) {
  Extended range = static_cast<Extended>(summary.highestFrequency) - summary.lowestFrequency;
  return {summary.lowestFrequency, store<Faults>(divide<Faults>(range, frequencyCount))};
}
template TrialGrid trialGridWith<EndRunAtFault>(const SeriesSummary&, std::int32_t);
template TrialGrid trialGridWith<HoldFault>(const SeriesSummary&, std::int32_t);

TrialGrid trialGrid(const SeriesSummary& summary, std::int32_t frequencyCount) {
  return trialGridWith<EndRunAtFault>(summary, frequencyCount);
}

namespace {

using Clock = std::chrono::steady_clock;

// How long the main thread waits for blocks before it looks at signals and
// the progress line again.
constexpr auto WAIT_TICK = std::chrono::milliseconds(200);
// Records a worker may hold computed ahead of the writer, per thread.
constexpr int WINDOW_RECORDS_PER_THREAD = 4096;

// What every pass of one sweep shares.
struct Sweep {
  RunMemory& memory;
  const UnitReader& data;
  std::int32_t observationCount;
  float meanValue;
  TrialGrid grid;
};

// The text of one spectrum record: four reals in 16-column slots.
std::string spectrumRecordText(const SpectrumLine& line) {
  return freeRecord({line.frequency, line.period, line.power, line.window}).front();
}

void writeSpectrumRecord(const SpectrumLine& line) { writeUnitRecord(SPECTRUM_UNIT, spectrumRecordText(line)); }

// Trial frequency i by one complete pass over the data file: fresh sums, then
// every observation read and at once added (so a read failure comes after the
// arithmetic of the observations before it), the rewind, and the record. With
// `keep`, the observations read are also kept for the passes after this one.
void sweepByPass(const Sweep& sweep, std::int32_t index, KeptObservations* keep) {
  const FreeTarget sampleTargets[] = {FreeTarget::real(sweep.memory.sweepSample.time), FreeTarget::real(sweep.memory.sweepSample.value)};
  const Sample& sample = sweep.memory.sweepSample;
  FourierSums sums;
  float frequency = trialFrequency(sweep.grid, index);
  for (std::int32_t j = 0; j < sweep.observationCount; ++j) {
    sweep.data.read(sampleTargets);
    accumulateObservation(sums, frequency, sample.time, sample.value, sweep.meanValue);
    if (keep != nullptr) keep->keep(sample);
  }
  rewindUnit(DATA_UNIT);
  writeSpectrumRecord(spectrumLine(frequency, sums, sweep.observationCount));
}

// Record texts formatted while the progress line may show, and handed to
// the spectrum unit in runs with the line erased: the unit may write to disk
// then and fail, and a failure report must not meet the line on the screen.
// Its room is taken at the start, so adding a record takes no memory.
class StagedRecords {
 public:
  StagedRecords(SweepProgress& progress, std::int32_t& nextIndex) : progress_(progress), nextIndex_(nextIndex) {
    text_.reserve((STAGED_RECORDS + MAX_BLOCK_RECORDS) * SPECTRUM_RECORD_CHARS);
    ends_.reserve(STAGED_RECORDS + MAX_BLOCK_RECORDS);
  }

  // The text the block's worker wrote, or, where it left one to the general
  // formatter, that formatter's.
  void add(const BlockResult& block, int k) {
    if (const char* text = block.text(k)) {
      text_.append(text, SPECTRUM_RECORD_CHARS);
    } else {
      text_ += spectrumRecordText(block.lines[static_cast<std::size_t>(k)]);
    }
    ends_.push_back(text_.size());
  }
  bool full() const { return ends_.size() >= STAGED_RECORDS; }

  // Erases the line, writes every staged record in order (each one moves the
  // next index on), and looks at signals.
  void writeOut() {
    progress_.erase();
    std::size_t start = 0;
    for (std::size_t end : ends_) {
      writeUnitRecord(SPECTRUM_UNIT, std::string_view(text_).substr(start, end - start));
      ++nextIndex_;
      start = end;
    }
    text_.clear();
    ends_.clear();
    pollInterruption();
  }

 private:
  static constexpr std::size_t STAGED_RECORDS = 4096;
  static constexpr std::size_t MAX_BLOCK_RECORDS = 1024;
  static constexpr std::size_t SPECTRUM_RECORD_CHARS = FOUR_REAL_RECORD_SIZE;
  SweepProgress& progress_;
  std::int32_t& nextIndex_;
  std::string text_;
  std::vector<std::size_t> ends_;
};

// Trial frequencies from `nextIndex` (2 or more) to NF-1 from the kept
// observations, in blocks computed on worker threads (or, with none, on the
// main thread). A pass starts from the values the pass before it left in the
// read variables, and each variable ends a pass at the last value a record of
// the pass set (a variable no record sets keeps its value throughout): so
// every pass from the second on reads exactly the observations the second
// read, and their rewinds change nothing on a file that is only read. The
// main thread takes the blocks in order and writes their records in runs
// (StagedRecords), at least once a tick, when it also looks at signals and
// shows the progress line again. At a faulted frequency the run ends with that
// fault, after the records below it. `nextIndex` always names the first
// record not yet handed to the unit, also when an exception (a worker's,
// thrown again here) leaves the sweep part-way.
void sweepInBlocks(const Sweep& sweep, std::int32_t& nextIndex, std::int32_t frequencyCount, const KeptObservations& kept,
                   int workers, SweepProgress& progress) {
  const std::int32_t firstIndex = nextIndex;
  // The workers write the records' texts too: the main thread only hands bytes to the unit.
  const BlockSweep blockSweep{kept, sweep.observationCount, sweep.meanValue, sweep.grid, true};
  const int blockSize = blockSizeFor(sweep.observationCount);
  const std::int64_t blockCount = (static_cast<std::int64_t>(frequencyCount) - firstIndex + blockSize - 1) / blockSize;
  const int window = std::max(2, WINDOW_RECORDS_PER_THREAD * std::max(workers, 1) / blockSize);
  StagedRecords staged(progress, nextIndex);
  BlockPipeline pipeline(blockCount, workers, window, blockSize, true, [&](std::int64_t block, BlockResult& result, const std::atomic<bool>& stop) {
    const std::int64_t first = firstIndex + block * blockSize;
    const int count = static_cast<int>(std::min<std::int64_t>(blockSize, frequencyCount - first));
    computeBlock(blockSweep, static_cast<std::int32_t>(first), count, result, stop);
  });
  const JoinedAtRunEnd joined(pipeline);
  // Half a window per batch, so the workers go on with the other half meanwhile.
  const int batch = std::max(1, pipeline.window() / 2);
  std::int64_t computed = firstIndex;
  while (pipeline.remaining() > 0) {
    pipeline.waitForBatch(batch, Clock::now() + WAIT_TICK);
    // A batch ends after a tick at the latest, also when the main thread
    // computes the blocks itself, so signals are seen and the line moves.
    const Clock::time_point batchEnd = Clock::now() + WAIT_TICK;
    while (const BlockResult* block = pipeline.nextReady()) {
      for (int k = 0; k < block->computed; ++k) staged.add(*block, k);
      if (block->fault) {
        staged.writeOut();
        raiseHeldFault(*block->fault);
      }
      computed += block->computed;
      pipeline.releaseNext();
      if (staged.full()) {
        staged.writeOut();
        progress.update(computed, frequencyCount);
      }
      if (Clock::now() >= batchEnd) break;
    }
    staged.writeOut();
    progress.update(computed, frequencyCount);
  }
  progress.erase();
}

// The blocks shortcut the passes and need memory the passes do not: the
// kept observations, the window's slots and the staged records. When a
// block's computation or any of that memory fails (a shortage above all),
// the blocked work from the first record not yet written is given up: first
// the workers (the main thread computes the blocks itself), then the blocks
// (the rest of the sweep is left to the passes). A faulted frequency is no
// such failure: it ends the run with its report as it would anywhere.
void sweepInBlocksWhileMemoryLasts(const Sweep& sweep, std::int32_t& nextIndex, std::int32_t frequencyCount,
                                   const KeptObservations& kept, int workers, SweepProgress& progress) {
  while (true) {
    try {
      sweepInBlocks(sweep, nextIndex, frequencyCount, kept, workers, progress);
      return;
    } catch (const std::exception&) {
      progress.erase();
      if (workers == 0) return;
      workers = 0;
    }
  }
}

bool isBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

float sweepSpectrum(RunMemory& memory, std::string_view dataFileName, std::string_view spectrumFileName, std::int32_t observationCount,
                    std::int32_t frequencyCount, const SeriesSummary& summary, ProgressPlace place) {
  // The progress line counts from here: its first second includes the two passes over the file.
  const ProgressClock progressClock(sweepProgressClockStep());
  // Both files are open before any arithmetic.
  openUnit(DATA_UNIT, dataFileName);
  openUnit(SPECTRUM_UNIT, spectrumFileName);
  const UnitReader data(DATA_UNIT);
  const TrialGrid grid = trialGrid(summary, frequencyCount);
  const Sweep sweep{memory, data, observationCount, summary.meanValue, grid};

  // NF < 1 gives no pass. The loop runs while i < NF, so no bound like NF - 1
  // is formed and i never passes NF (NF = -2^31 and 2^31 - 1 included).
  const SweepThreads threads = sweepThreads();
  const bool dataIsFile = unitIsRegularFile(DATA_UNIT);
  std::int32_t index = 0;
  if (useBlockedSweep(threads, observationCount, frequencyCount, dataIsFile)) {
    // The first pass starts from what the previous analysis left in the read
    // variables, so it may read other observations than the later passes: it
    // streams. The second pass streams too and keeps what it reads.
    KeptObservations kept;
    sweepByPass(sweep, index++, nullptr);
    sweepByPass(sweep, index++, &kept);
    if (!kept.abandoned()) {
      // The progress line needs the cursor where the announcement left it (a
      // blank name may have prompted for a file name since), and a terminal
      // nothing else writes to: the spectrum goes to a regular file, not to a
      // device by its name ("CON") or by its path ("/dev/tty").
      const bool showProgress = isTerminal(place.fd) && !isBlank(dataFileName) && !isBlank(spectrumFileName) &&
                                unitIsRegularFile(SPECTRUM_UNIT);
      SweepProgress progress(showProgress, place.fd, place.returnColumn, progressClock);
      sweepInBlocksWhileMemoryLasts(sweep, index, frequencyCount, kept, blockWorkers(threads), progress);
    }
  }
  for (; index < frequencyCount; ++index) sweepByPass(sweep, index, nullptr);

  closeUnit(DATA_UNIT);
  closeUnit(SPECTRUM_UNIT);
  return grid.step;
}

}  // namespace dft
