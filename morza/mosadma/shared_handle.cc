// The engine session that the process shares, and the handle that makes a use case its member. The
// session is opened for the members' common worst case, and is open while any of them is awake.
#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <utility>

#include "morza/mosadma/formats.h"
#include "morza/mosadma/handle.h"
#include "morza/runtime/bv_os.h"
#include "morza/runtime/log.h"
#include "morza/runtime/rollback.h"

namespace bv::mosadma_app {
namespace {

using enum Status;

// Whole tiles of every format.
constexpr Tile kCommonTile = {
    std::lcm(k8BitTile.width, std::lcm(kP010Tile.width, kZr10Tile.width)),
    std::lcm(k8BitTile.height, std::lcm(kP010Tile.height, kZr10Tile.height))};

UsecaseParams Aligned(UsecaseParams worst) {
  worst.width = RoundUp(worst.width, kCommonTile.width);
  worst.height = RoundUp(worst.height, kCommonTile.height);
  return worst;
}

struct SessionState {
  std::optional<VoteParams> vote;
  bool asleep = false;
};

struct Member {
  SessionState state;
  BufDesc scratch = {};  // For when this member's action opens the engine session.
  Member* next = nullptr;
};

// Links members that live in their handles, so that neither joining nor undoing a leave can fail.
class SessionMap {
 public:
  bool empty() const { return !first_; }
  bool Contains(const Member& member) { return *LinkTo(member) != nullptr; }
  void Insert(Member& member) { member.next = std::exchange(first_, &member); }
  void Erase(const Member& member) { *LinkTo(member) = member.next; }

  bool AnyAwake() const {
    const Member* member = first_;
    while (member && member->state.asleep) member = member->next;
    return member != nullptr;
  }

  // Each of the two values on its own. Nothing if nobody has voted.
  std::optional<VoteParams> LargestVotes() const {
    std::optional<VoteParams> largest;
    for (const Member* member = first_; member; member = member->next) {
      if (const std::optional<VoteParams>& vote = member->state.vote) {
        const VoteParams so_far = largest.value_or(*vote);
        largest = {std::max(so_far.vote_a, vote->vote_a), std::max(so_far.vote_b, vote->vote_b)};
      }
    }
    return largest;
  }

 private:
  // The null link at the end, for one that is no member.
  Member** LinkTo(const Member& member) {
    Member** link = &first_;
    while (*link && *link != &member) link = &(*link)->next;
    return link;
  }

  Member* first_ = nullptr;
};

// A change to the members is undone if the engine cannot follow, so the two agree.
class SharedSession {
 public:
  // Takes the state mutex only for the vote, so that a transfer does not hold up the members.
  Status Transfer(FunctionRef<Status(ImplV3p0&)> transfer);

  MutexLock LockState() { return MutexLock(state_mutex_); }

  // These need the state mutex held.
  SessionMap& members() { return members_; }
  Status OpenDmaAppImpl(Member& member, const UsecaseParams& worst, const UsecaseParams& request,
                        const BufDesc& scratch);
  Status CloseDmaAppImpl(Member& member);
  Status EnterSleepImpl(Member& member);
  Status ExitSleepImpl(Member& member);

 private:
  Status UpdateDmaVote();

  // So do these.
  bool CheckUsecaseParams(const UsecaseParams& worst, const UsecaseParams& request) const;
  Status ChangeState(Member& member, const SessionState& state);
  Status UpdateDmaState(const UsecaseParams& worst, const BufDesc& scratch);
  Status UpdateDmaVoteImpl();

  tavos_mutex_t state_mutex_ = TAVOS_MUTEX_INIT;  // Never taken while the DMA mutex is held.
  SessionMap members_;
  UsecaseParams worst_ = {};
  std::optional<VoteParams> applied_vote_;

  tavos_mutex_t dma_mutex_ = TAVOS_MUTEX_INIT;  // Held for every call on the engine session.
  ImplV3p0 binding_;                            // Opens and closes only under both mutexes.
};

Status SharedSession::Transfer(FunctionRef<Status(ImplV3p0&)> transfer) {
  if (UpdateDmaVote() != kOk) return kFailed;
  const MutexLock lock(dma_mutex_);
  return transfer(binding_);
}

Status SharedSession::OpenDmaAppImpl(Member& member, const UsecaseParams& worst,
                                     const UsecaseParams& request, const BufDesc& scratch) {
  if (!CheckUsecaseParams(worst, request)) return kFailed;
  // A member destroyed while the engine refused to close has left its session open, perhaps for
  // another worst case. The first member ends that session before it opens its own.
  BV_REQUIRE(!members_.empty() || UpdateDmaState(worst, scratch) == kOk, kFailed,
             "%s: Failed to update MOSADMA state\n", __func__);

  members_.Insert(member);
  Rollback leave([&] { members_.Erase(member); });
  BV_REQUIRE(UpdateDmaState(worst, scratch) == kOk, kFailed, "%s: Failed to update MOSADMA state\n",
             __func__);
  leave.Dismiss();
  worst_ = worst;
  member.scratch = scratch;
  return kOk;
}

Status SharedSession::CloseDmaAppImpl(Member& member) {
  BV_REQUIRE(members_.Contains(member), kFailed, "%s: Did not find entry in the session map\n",
             __func__);
  members_.Erase(member);
  Rollback rejoin([&] { members_.Insert(member); });
  BV_REQUIRE(UpdateDmaState(worst_, member.scratch) == kOk, kFailed,
             "%s: Failed to update DMA state\n", __func__);
  rejoin.Dismiss();
  return kOk;
}

Status SharedSession::EnterSleepImpl(Member& member) {
  BV_REQUIRE(members_.Contains(member), kFailed, "%s: Did not find entry in the session map\n",
             __func__);
  BV_REQUIRE(ChangeState(member, {.vote = std::nullopt, .asleep = true}) == kOk, kFailed,
             "%s: Failed to update DMA state\n", __func__);
  return kOk;
}

Status SharedSession::ExitSleepImpl(Member& member) {
  BV_REQUIRE(members_.Contains(member), kFailed, "%s: Exit sleep called on unopened usecase\n",
             __func__);
  BV_REQUIRE(ChangeState(member, {.vote = member.state.vote, .asleep = false}) == kOk, kFailed,
             "%s: Failed to update DMA state", __func__);
  return kOk;
}

bool SharedSession::CheckUsecaseParams(const UsecaseParams& worst,
                                       const UsecaseParams& request) const {
  BV_REQUIRE(members_.empty() || worst == worst_, false,
             "%s: Worst usecase params must be the same across all shared sessions\n", __func__);
  uint32_t worst_l2 = 0, request_l2 = 0;
  BV_REQUIRE(RequiredLockedL2Size(Aligned(worst), worst_l2) == kOk, false,
             "%s: Could not get the L2 size requirement for the worst case\n", __func__);
  BV_REQUIRE(RequiredLockedL2Size(request, request_l2) == kOk, false,
             "%s: Could not get the L2 size requirement for the requested usecase\n", __func__);
  BV_REQUIRE(static_cast<int32_t>(request_l2) <= static_cast<int32_t>(worst_l2), false,
             "%s: Current usecase incompatible with worst usecase\n", __func__);
  return true;
}

Status SharedSession::ChangeState(Member& member, const SessionState& state) {
  const SessionState kept = std::exchange(member.state, state);
  const Status status = UpdateDmaState(worst_, member.scratch);
  if (status != kOk) member.state = kept;
  return status;
}

Status SharedSession::UpdateDmaState(const UsecaseParams& worst, const BufDesc& scratch) {
  const bool needed = members_.AnyAwake();
  if (needed == binding_.IsOpen()) return kOk;

  const MutexLock lock(dma_mutex_);
  if (needed) {
    BV_REQUIRE(binding_.OpenDmaApp(Aligned(worst), scratch) == kOk, kFailed,
               "%s: Failed to open MOSADMA app\n", __func__);
  } else {
    BV_REQUIRE(binding_.CloseDmaApp() == kOk, kFailed, "%s: Failed to close MOSADMA app\n",
               __func__);
  }
  applied_vote_.reset();
  return kOk;
}

Status SharedSession::UpdateDmaVote() {
  const MutexLock lock = LockState();
  BV_REQUIRE(binding_.IsOpen() && UpdateDmaVoteImpl() == kOk, kFailed,
             "%s: Failed set MOSADMA vote\n", __func__);
  return kOk;
}

Status SharedSession::UpdateDmaVoteImpl() {
  // When the last vote is withdrawn, the engine keeps the one it has.
  const std::optional<VoteParams> vote = members_.LargestVotes();
  if (!vote || vote == applied_vote_) return kOk;

  const MutexLock lock(dma_mutex_);
  BV_REQUIRE(binding_.Vote(*vote) == kOk, kFailed, "%s: Failed to vote\n", __func__);
  applied_vote_ = vote;
  return kOk;
}

// Never destroyed, since a member may itself be a static object.
SharedSession& TheSharedSession() {
  alignas(SharedSession) static std::byte storage[sizeof(SharedSession)];
  static auto* const session = new (storage) SharedSession;
  return *session;
}

class SharedHandle final : public Handle {
 public:
  ~SharedHandle() override {
    const MutexLock lock = session_.LockState();
    if (!session_.members().Contains(member_) || session_.CloseDmaAppImpl(member_) == kOk) return;
    BV_LOG_ERROR("%s: Failed to close virtual DMA session\n", __func__);
    session_.members().Erase(member_);
  }

  Status OpenDmaApp(const UsecaseParams& worst, const UsecaseParams& request,
                    const BufDesc& scratch) override {
    const MutexLock lock = session_.LockState();
    return session_.OpenDmaAppImpl(member_, worst, request, scratch);
  }

  bool IsActive() const override {
    const MutexLock lock = session_.LockState();
    return session_.members().Contains(member_) && !member_.state.asleep;
  }

  Status CloseDmaApp() override {
    const MutexLock lock = session_.LockState();
    return session_.CloseDmaAppImpl(member_);
  }

  Status Transfer(FunctionRef<Status(ImplV3p0&)> transfer) override {
    return session_.Transfer(transfer);
  }

  Status Vote(const VoteParams& params) override {
    const MutexLock lock = session_.LockState();
    member_.state.vote = params;
    return kOk;
  }

  Status EnterSleep() override {
    const MutexLock lock = session_.LockState();
    return session_.EnterSleepImpl(member_);
  }

  Status ExitSleep() override {
    const MutexLock lock = session_.LockState();
    return session_.ExitSleepImpl(member_);
  }

 private:
  SharedSession& session_ = TheSharedSession();
  Member member_;
};

}  // namespace

std::unique_ptr<Handle> MakeSharedHandle() { return std::unique_ptr<Handle>(new SharedHandle); }

}  // namespace bv::mosadma_app
