/*
 * Plans which colour each register holds on each row when only some registers may change between
 * rows. Each row first gets a palette of its own; then passes repeat that link similar registers
 * of neighbouring rows into chains, give each pixel colour to its nearest register, move chains to
 * the mean of their pixels and put idle chains to use. The chains are plain pointers between rows,
 * cleared at the start of each pass. The passes end when nothing changes, a state repeats or the
 * limit is reached, and then each chain is given one colour.
 */
#include "PxHAMPalette.h"

#include "PxPalette.h"
#include "PxQuantization.h"
#include "SysUtils.h"

#include <algorithm>
#include <unordered_map>

namespace {

inline double SquaredDistance(const TPxLinRGBColor &A, const TPxLinRGBColor &B) {
  double r = A.R - B.R, g = A.G - B.G, b = A.B - B.B;
  return r * r + g * g + b * b;
}

inline void TestCancel(const std::atomic<uint8_t> *ACancel) {
  if (ACancel && ACancel->load(std::memory_order_relaxed) != 0)
    throw EAbort();
}

// Sets the planned links too, so that PlanFullLinks pairs only the registers still open.
inline void Link(TPxHAMColor *AUpper, TPxHAMColor *ALower) {
  AUpper->Next = ALower;
  ALower->Prev = AUpper;
  AUpper->PlannedNext = ALower;
  ALower->PlannedPrev = AUpper;
}

constexpr TPxStdRGBColor StdBlack{0, 0, 0};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Register values and rows

void TPxHAMColor::SetColor(const TPxStdRGBColor &C) {
  StdRGB = C;
  LinRGB = {SRGB8BitToLinear(C.R), SRGB8BitToLinear(C.G), SRGB8BitToLinear(C.B)};
}

TPxHAMColor *TPxHAMLine::AddRegister(const TPxStdRGBColor &C) {
  if (RegisterCount() >= Owner->Registers())
    RaiseInternalError();
  // Held by unique_ptr so that links to a value survive when the list grows or AlignRegisters
  // rotates it.
  FRegisters.push_back(std::make_unique<TPxHAMColor>(this));
  FRegisters.back()->SetColor(C);
  return FRegisters.back().get();
}

// The distinct colours by sRGB bytes in scan order (X mirrored with the picture's Mirror), each with the
// linear value of its first pixel and its pixel count.
void TPxHAMLine::CollectPixels(TPxImage &APicture, int32_t ARow) {
  FPixels.clear();
  std::unordered_map<uint32_t, int32_t> index;
  for (int32_t x = 0; x < APicture.Width(); ++x) {
    PPxColorValue p = APicture.GetPixels(x, ARow);
    TPxStdRGBColor c = p->GetStdRGB();
    uint32_t key = (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B;
    auto [it, added] = index.try_emplace(key, static_cast<int32_t>(FPixels.size()));
    if (added)
      FPixels.push_back({p->GetLinRGB(), c, 1});
    else
      ++FPixels[it->second].Count;
  }
}

// Repeated colours stay in, so palette index and register number agree; Convert relies on this
// when it writes the index to the screen.
void TPxHAMLine::GetPalette(TPxPalette256 &APalette) const {
  APalette.Clear();
  for (auto &r : FRegisters)
    APalette.AddStdRGB(r->StdRGB);
}

// A change is read from the links, not the colours: a register without Next counts even if both
// rows hold the same value. Register r is the same chain on both rows only after AlignRegisters.
// With C = 4 and registers 3 and 7 open, the buffer gets 3, 7 and two fillers.
void TPxHAMLine::GetChanges(const TPxHAMLine &ANext, TPxHAMChange *ABuffer) const {
  const int32_t changes = Owner->Changes();
  if (FRegisters.empty())
    RaiseInternalError();
  if (RegisterCount() != ANext.RegisterCount())
    RaiseInternalError();
  // A machine applies every pair in order: a filler after a real change of register 0 must not undo it.
  for (int32_t k = 0; k < changes; ++k)
    ABuffer[k] = {0, ANext.FRegisters[0]->StdRGB, 1};
  int32_t n = 0;
  for (int32_t r = Owner->FirstFree(); r < RegisterCount(); ++r)
    if (!FRegisters[r]->Next) {
      // More changes than the buffer holds would mean a plan that is not one.
      if (n >= changes)
        RaiseInternalError();
      ABuffer[n++] = {r, ANext.FRegisters[r]->StdRGB, 0};
    }
}

// The closest pair of this row's registers F..AEnd-1 without a next link and the next row's registers
// F..AEnd-1 without a previous link (the planned links when APlanned); this row's register outermost, the
// first pair winning ties.  False when there is none.
bool TPxHAMLine::ClosestPair(TPxHAMLine &ANext, int32_t AEnd, bool APlanned, TPxHAMColor *&AUpper,
                             TPxHAMColor *&ALower) const {
  AUpper = ALower = nullptr;
  double best = 0;
  for (int32_t i = Owner->FirstFree(); i < AEnd; ++i) {
    TPxHAMColor *a = FRegisters[i].get();
    if (APlanned ? a->PlannedNext : a->Next)
      continue;
    for (int32_t j = Owner->FirstFree(); j < AEnd; ++j) {
      TPxHAMColor *b = ANext.FRegisters[j].get();
      if (APlanned ? b->PlannedPrev : b->Prev)
        continue;
      double d = SquaredDistance(a->LinRGB, b->LinRGB);
      if (!AUpper || d < best) {
        best = d;
        AUpper = a;
        ALower = b;
      }
    }
  }
  return AUpper != nullptr;
}

// Links the registers that must keep their value, nearest pairs first, so that at most C stay
// open. With R = 16, C = 4 and register 0 reserved, 16 - 4 - 1 = 11 pairs are linked and 4 of
// registers 1 to 15 may change. A shorter row then receives linked copies of the other row's open
// registers until the counts agree.
void TPxHAMLine::MatchRegisters(TPxHAMLine &ANext) {
  const int32_t f = Owner->FirstFree();
  const int32_t e = std::min(RegisterCount(), ANext.RegisterCount());
  const int32_t pairs = Owner->Registers() - Owner->Changes() - f;
  for (int32_t t = 0; t < pairs; ++t) {
    TPxHAMColor *a, *b;
    if (!ClosestPair(ANext, e, false, a, b))
      break;
    Link(a, b);
  }
  // The copies can make ANext longer than the row below it, which was matched earlier;
  // RegisterCountsDiffer reports that and the constructor runs another pass.
  while (RegisterCount() > ANext.RegisterCount()) {
    auto it = std::find_if(FRegisters.begin() + std::min<int32_t>(f, RegisterCount()), FRegisters.end(),
                           [](auto &r) { return !r->Next; });
    if (it == FRegisters.end())
      RaiseInternalError();
    TPxHAMColor *copy = ANext.AddRegister((*it)->StdRGB);
    copy->LinRGB = (*it)->LinRGB;
    Link(it->get(), copy);
  }
  while (ANext.RegisterCount() > RegisterCount()) {
    auto it = std::find_if(ANext.FRegisters.begin() + std::min<int32_t>(f, ANext.RegisterCount()),
                           ANext.FRegisters.end(), [](auto &r) { return !r->Prev; });
    if (it == ANext.FRegisters.end())
      RaiseInternalError();
    TPxHAMColor *copy = AddRegister((*it)->StdRGB);
    copy->LinRGB = (*it)->LinRGB;
    Link(copy, it->get());
  }
}

// Completes the pairing as if nothing might change before the next row: existing links stay and
// open registers are paired greedily until none is left. Only planned links are written, so the
// real ones stay as MatchRegisters made them until Freeze.
void TPxHAMLine::PlanFullLinks(TPxHAMLine &ANext) {
  if (RegisterCount() != ANext.RegisterCount())
    RaiseInternalError();
  const int32_t f = Owner->FirstFree();
  const int32_t n = RegisterCount();
  TPxHAMColor *a, *b;
  while (ClosestPair(ANext, n, true, a, b)) {
    a->PlannedNext = b;
    b->PlannedPrev = a;
  }
  double cost = 0;
  for (int32_t i = f; i < n; ++i)
    if (TPxHAMColor *next = FRegisters[i]->PlannedNext)
      cost += SquaredDistance(FRegisters[i]->LinRGB, next->LinRGB);
  PlannedCost = cost;
}

// Turns the planned links into real ones, so that no free register changes after this row. Both
// ends must name each other and the lower one must still be open, or two chains would run into one
// value.
void TPxHAMLine::Freeze() {
  for (int32_t i = Owner->FirstFree(); i < RegisterCount(); ++i) {
    TPxHAMColor *a = FRegisters[i].get();
    if (a->Next)
      continue;
    TPxHAMColor *next = a->PlannedNext;
    if (!next || next->Prev || next->PlannedPrev != a)
      RaiseInternalError();
    a->Next = next;
    next->Prev = a;
  }
  Frozen = true;
}

// Reorders this row so that linked values share a register number. ANext's order is the fixed
// reference, which is why LinkPass works from the bottom up. Where ANext's register has no Prev,
// the first value here without Next takes the place, so linked values are kept for their partners.
void TPxHAMLine::AlignRegisters(TPxHAMLine &ANext) {
  const int32_t r = Owner->Registers();
  for (int32_t i = Owner->FirstFree(); i < r; ++i) {
    if (i >= RegisterCount() || i >= ANext.RegisterCount())
      continue;
    TPxHAMColor *below = ANext.FRegisters[i].get();
    int32_t k;
    if (below->Prev) {
      k = i;
      while (k < RegisterCount() && FRegisters[k].get() != below->Prev)
        ++k;
      // Registers before i are linked to the next row's registers before i, or not at all.
      if (k == RegisterCount())
        RaiseInternalError();
    } else {
      k = i;
      while (k < RegisterCount() && FRegisters[k]->Next)
        ++k;
      if (k == RegisterCount())
        RaiseInternalError();
    }
    // Moves k to i and shifts those between up by one: with i = 1 and k = 3, A B C D becomes A D B
    // C. Places before i are settled and stay.
    if (k != i)
      std::rotate(FRegisters.begin() + i, FRegisters.begin() + k, FRegisters.begin() + k + 1);
  }
}

// Adds each distinct colour, weighted by its pixel count, to its nearest register; the lowest
// number wins a tie. Register 0 competes even when reserved, but UpdateRegisterColors then ignores
// what it collects.
void TPxHAMLine::AssignPixels() {
  if (FRegisters.empty())
    return;
  for (const TPxHAMPixel &p : FPixels) {
    TPxHAMColor *best = FRegisters[0].get();
    double bestD = SquaredDistance(p.LinRGB, best->LinRGB);
    for (size_t i = 1; i < FRegisters.size(); ++i) {
      double d = SquaredDistance(p.LinRGB, FRegisters[i]->LinRGB);
      if (d < bestD) {
        bestD = d;
        best = FRegisters[i].get();
      }
    }
    const double count = p.Count;
    best->Sum.R += p.LinRGB.R * count;
    best->Sum.G += p.LinRGB.G * count;
    best->Sum.B += p.LinRGB.B * count;
    best->Total += p.Count;
  }
}

// The count lets a common colour outrank a rare one with a larger distance: 10 pixels at 0.01 give
// 0.1, one pixel at 0.05 gives 0.05.
double TPxHAMLine::PixelError(const TPxHAMPixel &APixel) const {
  if (FRegisters.empty())
    return -1;
  double best = SquaredDistance(APixel.LinRGB, FRegisters[0]->LinRGB);
  for (size_t i = 1; i < FRegisters.size(); ++i)
    best = std::min(best, SquaredDistance(APixel.LinRGB, FRegisters[i]->LinRGB));
  return APixel.Count * best;
}

bool TPxHAMLine::FindWorstPixel(int32_t &AIndex, double &AError) const {
  AIndex = -1;
  AError = -1;
  for (int32_t k = 0; k < PixelCount(); ++k) {
    double e = PixelError(FPixels[k]);
    // AIndex < 0 admits the first colour whatever its error, even the -1 of a row without
    // registers.
    if (AIndex < 0 || e > AError) {
      AIndex = k;
      AError = e;
    }
  }
  return AIndex >= 0;
}

// Each added colour counts in the next search. Once all errors are 0, the search returns the first
// colour again, so a row with fewer distinct colours than R is filled up with repeats.
int32_t TPxHAMLine::FillFreeRegisters() {
  int32_t added = 0;
  int32_t k;
  double e;
  // A row without pixels has no colour to offer.
  while (RegisterCount() < Owner->Registers() && FindWorstPixel(k, e)) {
    AddRegister(FPixels[k].StdRGB);
    ++added;
  }
  return added;
}

void TPxHAMUnusedList::SortByLength() {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 0; i + 1 < FItems.size(); ++i)
      if (FItems[i].Length > FItems[i + 1].Length) {
        std::swap(FItems[i], FItems[i + 1]);
        swapped = true;
      }
  }
}

// ---------------------------------------------------------------------------------------------------------
// The plan

TPxHAMPalette::TPxHAMPalette(TCancel ACancel, TPxImage &APicture, TPxPalette *AColorSpace, int32_t ARegisters,
                             int32_t AChanges, int32_t ALimit, uint8_t AMode)
    : FR(ARegisters), FC(AChanges), FMode(AMode), FF(AMode <= 1 ? 1 : 0), FColorSpace(AColorSpace) {
  if (!AColorSpace || ARegisters < 1 || ARegisters > TPxPalette256::MaxColors || AChanges < 0 || ALimit < 0)
    RaiseInternalError();
  BuildRowPalettes(ACancel, APicture);
  // A pass depends only on the register values the previous one left, so a repeated state means an
  // endless cycle.  Brent's method finds it with one saved state: the state is compared with a checkpoint
  // that moves to the current pass whenever the distance since the last move reaches a power of two.
  std::vector<TPxStdRGBColor> checkpoint, state;
  // The checkpoint moves after passes 1, 3, 7, 15 and so on, so the gap grows until it can span a
  // cycle of greater length.
  int32_t power = 1, sinceCheckpoint = 0;
  for (int32_t passes = 0;;) {
    ++FPasses;
    LinkPass(ACancel, ALimit);
    bool changed = UpdateRegisterColors();
    if (!changed)
      changed = RegisterCountsDiffer();
    bool reused = ReuseUnusedRegisters();
    if (!changed && !reused)
      break;
    SaveState(state);
    bool cycling = state == checkpoint;
    if (++sinceCheckpoint == power) {
      checkpoint.swap(state);
      power *= 2;
      sinceCheckpoint = 0;
    }
    if (cycling || ++passes > MaxRefinePasses) {
      // The registers changed after the last linking: link them once more, so that the plan describes
      // the registers as they are.
      FCycled = cycling;
      ++FPasses;
      LinkPass(ACancel, ALimit);
      if (RegisterCountsDiffer())
        RaiseInternalError();
      break;
    }
  }
  UnifyChains();
  FChangeBuffer.assign(static_cast<size_t>(FC), TPxHAMChange{0, {0, 0, 0}, 1});
}

// Every row's register values in register order, rows separated by their counts.
void TPxHAMPalette::SaveState(std::vector<TPxStdRGBColor> &AState) const {
  AState.clear();
  for (auto &line : FLines) {
    AState.push_back({uint8_t(line->RegisterCount() & 255), uint8_t(line->RegisterCount() >> 8), 0});
    for (int32_t r = 0; r < line->RegisterCount(); ++r)
      AState.push_back(line->GetColor(r)->StdRGB);
  }
}

// A register keeps its value down its chain, so every value of a chain must hold the head's colour, or a
// row's palette would name a colour the register does not show.  The refinement leaves chains that
// serve no pixel (registers filled up with repeats, linked across rows with other repeats) and, when it
// was stopped, freshly linked chains with mixed colours; they take their head's colour.
void TPxHAMPalette::UnifyChains() {
  for (auto &line : FLines)
    for (int32_t r = FF; r < line->RegisterCount(); ++r) {
      TPxHAMColor *head = line->GetColor(r);
      if (head->Prev)
        continue;
      for (TPxHAMColor *v = head->Next; v; v = v->Next)
        if (v->StdRGB != head->StdRGB) {
          v->StdRGB = head->StdRGB;
          v->LinRGB = head->LinRGB;
        }
    }
}

TPxHAMPalette::~TPxHAMPalette() = default;

// Starts a row with its own colours when they fit into FR registers, otherwise with a quantised
// palette; an empty p is the signal to quantise. Black counts too: in modes 0 and 1, with FR = 16,
// a row of 16 colours without black would need 17 registers and is quantised.
void TPxHAMPalette::BuildRowPalettes(TCancel ACancel, TPxImage &APicture) {
  const int32_t width = APicture.Width();
  std::unique_ptr<TPxImage> row;
  std::unique_ptr<TPxPalette256> blackOnly;
  TPxQuantization quantization;
  TPxPalette256 p;
  for (int32_t y = 0; y < APicture.Height(); ++y) {
    TestCancel(ACancel);
    p.Clear();
    bool tooMany = false;
    try {
      for (int32_t x = 0; x < width && !tooMany; ++x) {
        p.AddUniqueStdRGB(APicture.GetPixels(x, y)->GetStdRGB());
        // More than R colours (a black added later only adds one more): the row is quantised anyway.
        tooMany = p.GetCount() > FR;
      }
      if (!tooMany) {
        p.SortByLuminance(0);
        if (FMode <= 1 && (p.GetCount() == 0 || p.GetStdRGB(0) != StdBlack))
          p.InsertStdRGB(0, StdBlack);
      }
    } catch (const ETooManyColors &) {
      tooMany = true;
    }
    if (tooMany || p.GetCount() > FR)
      p.Clear();
    if (p.GetCount() == 0) {
      if (!row)
        row = std::make_unique<TPxImage>(width, 1);
      row->CopyRowsFrom(APicture, y);
      switch (FMode) {
      case 0:
        // One colour fewer is asked for, which leaves room to insert black at index 0.
        quantization.QuantizeImage(ACancel, *row, FR - 1, false, p, nullptr, FColorSpace);
        if (p.GetCount() == 0 || p.GetStdRGB(0) != StdBlack)
          p.InsertStdRGB(0, StdBlack);
        break;
      case 1:
        if (!blackOnly) {
          blackOnly = std::make_unique<TPxPalette256>();
          blackOnly->AddStdRGB(StdBlack);
        }
        quantization.QuantizeImage(ACancel, *row, FR, false, p, blackOnly.get(), FColorSpace);
        break;
      case 2: quantization.QuantizeImage(ACancel, *row, FR, false, p, nullptr, FColorSpace); break;
      default: RaiseInternalError();
      }
    }
    if (p.GetCount() > FR)
      RaiseInternalError();
    FLines.push_back(std::make_unique<TPxHAMLine>(this));
    TPxHAMLine &line = *FLines.back();
    line.CollectPixels(APicture, y);
    for (int i = 0; i < p.GetCount(); ++i)
      line.AddRegister(p.GetStdRGB(i));
  }
}

// The order matters: limiting adds to the links that matching made, and aligning needs the final
// links. Pixels are assigned last, so that registers copied in by matching get their share.
void TPxHAMPalette::LinkPass(TCancel ACancel, int32_t ALimit) {
  TestCancel(ACancel);
  ResetLines();
  const int32_t n = LineCount();
  for (int32_t y = n - 2; y >= 0; --y)
    FLines[y]->MatchRegisters(*FLines[y + 1]);
  LimitChangingLines(ALimit);
  for (int32_t y = n - 2; y >= 0; --y)
    FLines[y]->AlignRegisters(*FLines[y + 1]);
  for (auto &line : FLines)
    line->AssignPixels();
}

void TPxHAMPalette::ResetLines() {
  for (auto &line : FLines) {
    line->Frozen = false;
    for (auto &r : line->FRegisters) {
      r->Sum = {0, 0, 0};
      r->Total = 0;
      r->Prev = r->Next = r->PlannedPrev = r->PlannedNext = nullptr;
    }
  }
}

// Freezes the cheapest rows until few enough still change. With 200 rows and a limit of 50, 150
// are frozen and 49 of the 199 transitions may keep changes. The last row has no transition and is
// not a candidate. Rows of unequal count cannot be fully paired, so the limit then waits for a
// later pass.
void TPxHAMPalette::LimitChangingLines(int32_t ALimit) {
  if (ALimit == 0 || RegisterCountsDiffer())
    return;
  const int32_t n = LineCount();
  for (int32_t y = n - 2; y >= 0; --y)
    FLines[y]->PlanFullLinks(*FLines[y + 1]);
  for (int32_t t = 0; t < n - ALimit; ++t) {
    TPxHAMLine *best = nullptr;
    for (int32_t y = n - 2; y >= 0; --y) {
      TPxHAMLine *line = FLines[y].get();
      if (line->Frozen)
        continue;
      if (!best || line->PlannedCost < best->PlannedCost)
        best = line;
    }
    if (!best)
      RaiseInternalError();
    // Freezing touches only the links between this row and the next, so the costs of the other
    // rows stay valid.
    best->Freeze();
  }
}

// Moves each chain to the pixel-weighted mean over its rows, then to the nearest colour of the
// colour space. With 3 pixels at 0.2 and 1 at 0.6, the mean is 1.2 / 4 = 0.3. Chains without
// pixels are left to ReuseUnusedRegisters.
bool TPxHAMPalette::UpdateRegisterColors() {
  bool changed = false;
  for (auto &line : FLines)
    for (int32_t r = FF; r < line->RegisterCount(); ++r) {
      TPxHAMColor *head = line->GetColor(r);
      if (head->Prev)
        continue;
      for (TPxHAMColor *v = head->Next; v; v = v->Next) {
        head->Sum.R += v->Sum.R;
        head->Sum.G += v->Sum.G;
        head->Sum.B += v->Sum.B;
        head->Total += v->Total;
      }
      if (head->Total <= 0)
        continue;
      const double total = head->Total;
      TPxLinRGBColor mean{head->Sum.R / total, head->Sum.G / total, head->Sum.B / total};
      TPxStdRGBColor c = FColorSpace->GetStdRGB(FColorSpace->FindNearest(mean));
      // Only different sRGB bytes count as a change, so a mean that shifts but picks the same
      // colour does not keep the passes going.
      for (TPxHAMColor *v = head; v; v = v->Next)
        if (v->StdRGB != c) {
          v->SetColor(c);
          changed = true;
        }
    }
  return changed;
}

bool TPxHAMPalette::RegisterCountsDiffer() const {
  for (size_t y = 1; y < FLines.size(); ++y)
    if (FLines[y]->RegisterCount() != FLines[y - 1]->RegisterCount())
      return true;
  return false;
}

// Gives each chain that serves no pixel the worst-served colour on the rows it spans, shortest
// chains first. It must follow UpdateRegisterColors, which leaves the chain's pixel total in the
// head.
bool TPxHAMPalette::ReuseUnusedRegisters() {
  FUnused.Clear();
  for (int32_t y = 0; y < LineCount(); ++y) {
    TPxHAMLine &line = *FLines[y];
    for (int32_t r = FF; r < line.RegisterCount(); ++r) {
      TPxHAMColor *head = line.GetColor(r);
      if (head->Prev || head->Total != 0)
        continue;
      int32_t length = 0;
      bool serves = false;
      for (TPxHAMColor *v = head; v; v = v->Next) {
        ++length;
        serves = serves || v->Total != 0;
      }
      if (!serves)
        FUnused.Add({y, head, length});
    }
  }
  FUnused.SortByLength();
  bool changed = false;
  for (int32_t i = 0; i < FUnused.Count(); ++i) {
    const TPxHAMUnused &item = FUnused.GetItem(i);
    double best = 0;
    TPxStdRGBColor remembered{};
    for (TPxHAMColor *v = item.Head; v; v = v->Next) {
      int32_t k;
      double e;
      // Errors are measured against the current registers, so later chains take account of colours
      // already given here. Starting from 0 leaves a chain alone when its rows are matched
      // exactly, which lets the refinement end.
      if (v->Line->FindWorstPixel(k, e) && e > best) {
        best = e;
        remembered = v->Line->GetPixel(k).StdRGB;
      }
    }
    if (best > 0) {
      for (TPxHAMColor *v = item.Head; v; v = v->Next)
        v->SetColor(remembered);
      changed = true;
    }
  }
  // Added registers have no links yet, so they must report a change and bring about another
  // LinkPass.
  for (auto &line : FLines)
    if (line->FillFreeRegisters() > 0)
      changed = true;
  return changed;
}
