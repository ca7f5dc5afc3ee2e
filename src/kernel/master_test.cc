/*
 * Drives the master through a test kernel. Client commands are queued in g_test_commands and
 * handled on the next tick, task messages go through SykTaskMessage, and end reports through
 * SykSetEnded. The tests check what each task's log receives, the path record of set 0, the
 * kernel's pause and running flags, and the trace lines written at each debug level.
 */
#include "kernel/master.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/kernel_requests.h"
#include "kernel/master_path.h"
#include "kernel/kernel_test_util.h"
#include "kernel/trace.h"
#include "kernel/trace_capture_test_util.h"

namespace {

// Trace checks look for fragments, not whole lines.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class MasterTest : public ::testing::Test {
 protected:
  // With both trace levels at 0, only lines written regardless of level appear until a test raises
  // them.
  void SetUp() override {
    SycTraceSetLevel(0);
    SycTraceSetDebugLevel(0);
    tk_.SetRole(0, 2, 0);
    tk_.SetRole(1, 2, 0);
    ASSERT_TRUE(SycMasterConnect(&tk_.k));
    tk_.k.running = true;
  }
  void TearDown() override { SycTraceSetDebugLevel(0); }
  SycPath& Path() { return tk_.k.master->paths[0]; }
  // Queues the command and its value, then runs one tick, in which the master turns it into a
  // request and the kernel handles it.
  void Command(int c, int32_t value = 0) {
    g_test_commands.emplace_back(c, value);
    tk_.Tick();
  }

  TraceCapture cap_;
  TestKernel tk_{1, 2, 1};
};

TEST_F(MasterTest, ConnectAsksForPolling) {
  EXPECT_TRUE(tk_.k.polling);
  EXPECT_NE(tk_.k.rx, nullptr);
  EXPECT_EQ(Path().state, SYC_PATH_BASE);
  EXPECT_EQ(Path().mode, SYC_MODE_STANDARD);
  EXPECT_STREQ(SycPathStateLabel(Path().state), "BASE");
  EXPECT_STREQ(SycPathModeLabel(Path().mode), "STANDARD");
  TestKernel other(0, 1, 0);
  EXPECT_FALSE(SycMasterConnect(&other.k));  // one master per process
  // Disconnecting undoes the connect: polling stops and the receive queue pointer returns to null.
  SycMasterDisconnect(&tk_.k);
  EXPECT_FALSE(tk_.k.polling);
  EXPECT_EQ(tk_.k.rx, nullptr);
}

TEST_F(MasterTest, PauseAndResumeCommands) {
  Command('>');
  EXPECT_EQ(tk_.k.pause, 1);
  EXPECT_TRUE(Path().paused);
  Command('>');  // already paused: nothing more reaches the kernel
  // The second '>' adds nothing to the log of task (2,0); the later resume adds only the 3.
  EXPECT_EQ(tk_.Log(2, 0).Codes(), std::vector<int>{2});
  Command('?');
  EXPECT_EQ(tk_.k.pause, 0);
  EXPECT_FALSE(Path().paused);
  EXPECT_EQ(tk_.Log(2, 0).Codes(), (std::vector<int>{2, 3}));
}

TEST_F(MasterTest, InterruptPurgesTheChainAndEndsAPause) {
  Command('>');
  // Each chain task holds one SYC_SIL item, so the purge has something to empty.
  for (size_t i = 0; i < tk_.Chain().size(); ++i) tk_.Feed(i, SYC_SIL, 1);
  Command('<');
  for (SycTask* t : tk_.Chain()) {
    EXPECT_EQ(SycNext(t).code, SYC_NULL);
    EXPECT_EQ(t->mode, 1);  // cleared by the purge, given back by the resume
  }
  EXPECT_EQ(tk_.SinkCodes(), std::vector<int>{SYC_PURGE});
  // Task (2,0) gets the clear between its pause and resume; task (0,0) gets only the clear.
  EXPECT_EQ(tk_.Log(2, 0).Codes(), (std::vector<int>{2, SYC_INT_CLEAR, 3}));
  EXPECT_EQ(tk_.Log(0, 0).Codes(), std::vector<int>{SYC_INT_CLEAR});
  EXPECT_EQ(tk_.k.pause, 0);
  EXPECT_FALSE(Path().paused);
  EXPECT_EQ(Path().state, SYC_PATH_BASE);
}

TEST_F(MasterTest, ParameterReachesEveryTaskAndIsNotified) {
  SycTraceSetDebugLevel(2);
  tk_.Log(2, 0).handled = ~(1u << 1);  // the audio output gives no marks
  // Task (1,1) writes 40 into the second 16-bit word of the parameter data, and the client's
  // notification reports that word.
  tk_.Log(1, 1).act = [](int code, void* data) {
    if (code == SYC_INT_PARAM) static_cast<int16_t*>(data)[1] = 40;
  };
  Command('w', 250);
  for (SycTask* t : tk_.Chain()) {
    const auto* call = static_cast<TestTaskLog*>(t->own_data)->Last(SYC_INT_PARAM);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Int16(0), SYC_PARAM_ABS_SPEED);
  }
  // Paused, given the parameter, asked for a mark, resumed on the refusal.
  EXPECT_EQ(tk_.Log(2, 0).Codes(), (std::vector<int>{2, SYC_INT_PARAM, 1, 3}));
  EXPECT_EQ(tk_.k.pause, 0);
  EXPECT_EQ(Path().state, SYC_PATH_BASE);
  const std::string trace = cap_.Take();
  EXPECT_TRUE(Has(trace, "CMD\tabsspeed\n"));
  // Task (2,0) handles no mark, so the mark request is refused and traced, and the path returns to
  // BASE.
  EXPECT_TRUE(Has(trace, "Retour sans effet, marquage en echec.\n"));
  ASSERT_EQ(g_test_notifications.size(), 1u);
  SycNotification n = SycMsgNotification(g_test_notifications[0]);
  EXPECT_EQ(n.kind, SYC_PARAM_ABS_SPEED);
  EXPECT_EQ(n.first, 40);  // the value the tasks returned

  // A parameter while the client holds a pause leaves the pause in place.
  Command('>');
  // The pause taken by the client's '>' survives the parameter flow; in the first run the master's
  // own pause was ended.
  Command('p', 120);
  EXPECT_EQ(tk_.k.pause, 1);
  EXPECT_TRUE(Path().paused);
  EXPECT_EQ(tk_.Log(2, 0).Last(SYC_INT_PARAM)->Int16(0), SYC_PARAM_ABS_PITCH);
  EXPECT_TRUE(Has(cap_.Take(), "CMD\tabspitch\n"));
}

TEST_F(MasterTest, UnknownCommandCharacter) {
  Command('x', 3);
  EXPECT_EQ(cap_.Take(), "\tATTENTION      \tSycmaster: caractere de commande inconnu x\n");
  // The unknown character is only warned about: no request enters the current receive buffer.
  EXPECT_EQ(tk_.k.rx->count[tk_.k.rx->current], 0);
  Command('A', 80);  // a known one is traced only above debug level 0
  EXPECT_FALSE(Has(cap_.Take(), "CMD"));
  EXPECT_EQ(tk_.Log(0, 0).Last(SYC_INT_PARAM)->Int16(0), SYC_PARAM_GAIN);
}

TEST_F(MasterTest, EndOfStreamStopsEverySetThenTheLoop) {
  // The path is in FIN with mode HOLD, but the loop keeps running until the next tick.
  SykSetEnded(&tk_.k, 2, 2);
  EXPECT_EQ(Path().state, SYC_PATH_FIN);
  EXPECT_EQ(Path().mode, SYC_MODE_HOLD);
  EXPECT_TRUE(tk_.k.running);
  tk_.Tick();  // FLUXM 0, its answer, then STOP for the kernel
  EXPECT_LT(tk_.k.sets[0].active, 0);
  EXPECT_LT(tk_.k.sets[1].active, 0);
  EXPECT_LT(tk_.k.sets[2].active, 0);
  EXPECT_FALSE(tk_.k.running);
  // Client commands no longer start flows once the engine is ending.
  Command('<');
  // After the stop, '<' is reported as an erroneous request and no clear reaches task (0,0).
  EXPECT_TRUE(Has(cap_.Take(), "SYCMASTER - requete/ack erronee :\n"));
  EXPECT_EQ(tk_.Log(0, 0).Count(SYC_INT_CLEAR), 0);
}

TEST_F(MasterTest, EndOfModeStartsTheNextMode) {
  // Set 1 is made inactive first; one tick after the end report it is active again and the path is
  // back in BASE.
  tk_.k.sets[1].active = -1;
  SykSetEnded(&tk_.k, 1, 1);
  tk_.Tick();
  EXPECT_EQ(Path().state, SYC_PATH_BASE);
  EXPECT_EQ(tk_.k.sets[1].active, 1);
  EXPECT_TRUE(tk_.k.running);
}

TEST_F(MasterTest, TaskMessagesAreAnsweredThroughTheInterruptEntry) {
  // SYNCHRO to the role-0 task, answered to the sender.
  const int32_t v = 7;
  // Task (2,0) receives the four-byte value 7 under code 0.
  EXPECT_TRUE(SykTaskMessage(tk_.Task(1, 0), SYC_MSG_SYNCHRO, &v, 4));
  tk_.Tick();
  EXPECT_EQ(tk_.Log(2, 0).Last(0)->Int32(), 7);
  const auto* answer = tk_.Log(1, 0).Last(SYC_INT_ANSWER);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->msg.kind, SYC_MSG_SYNCHRO);
  EXPECT_EQ(answer->msg.result, SYC_MSG_DONE);
  EXPECT_EQ(answer->msg.set, 1);
  // The answer carries the sender's set and position, 1 and 0, so it comes back to task (1,0).
  EXPECT_EQ(answer->msg.position, 0);

  // A kind the master does not know: reported, answered invalid.
  EXPECT_TRUE(SykTaskMessage(tk_.Task(1, 1), 20, nullptr, 0));
  tk_.Tick();
  const std::string trace = cap_.Take();
  EXPECT_TRUE(Has(trace, "\tINTERVENTION   \tSYCMASTER - requete/ack erronee :\n( 2:1 )[ 0:-1]< 1:1 >\t CMD ?????  "));
  EXPECT_EQ(tk_.Log(1, 1).Last(SYC_INT_ANSWER)->msg.result, SYC_MSG_INVALID);

  // Kinds above 28 are ignored.
  tk_.Log(1, 1).calls.clear();
  EXPECT_TRUE(SykTaskMessage(tk_.Task(1, 1), 29, nullptr, 0));
  tk_.Tick();
  EXPECT_TRUE(tk_.Log(1, 1).calls.empty());
  EXPECT_EQ(cap_.Take(), "");

  // A notification goes to the client.
  const int32_t notif[3] = {4, 11, 22};
  // No tick runs: the notification reaches the client as soon as the task sends it, its three
  // words giving kind, first and second.
  SykTaskMessage(tk_.Task(2, 0), SYC_MSG_NOTIF, notif, sizeof notif);
  ASSERT_EQ(g_test_notifications.size(), 1u);
  SycNotification n = SycMsgNotification(g_test_notifications[0]);
  EXPECT_EQ(n.kind, 4);
  EXPECT_EQ(n.first, 11);
  EXPECT_EQ(n.second, 22);
}

TEST_F(MasterTest, TwentySixthQueuedRequestOverwritesTheLast) {
  for (int i = 0; i < 26; ++i) {
    const int32_t v = i;
    SykTaskMessage(tk_.Task(1, 0), SYC_MSG_SYNCHRO, &v, 4);
  }
  EXPECT_TRUE(Has(cap_.Take(), "Bourrage sur le tampon de reception des requetes"));
  tk_.Tick();
  // The 26th request, value 25, replaced the 25th, so 25 deliveries and 25 answers are seen.
  EXPECT_EQ(tk_.Log(2, 0).Count(0), 25);
  EXPECT_EQ(tk_.Log(2, 0).Last(0)->Int32(), 25);
  EXPECT_EQ(tk_.Log(1, 0).Count(SYC_INT_ANSWER), 25);
}

TEST_F(MasterTest, MessageLinesFollowTheDebugLevel) {
  SycTraceSetDebugLevel(7);
  Command('>');
  const std::string trace = cap_.Take();
  EXPECT_TRUE(Has(trace, "CMD\tpause\n"));
  // At level 7 a command is traced both as it leaves the master and as the kernel handles it, with
  // origin -1.
  EXPECT_TRUE(Has(trace, " Mast>Syc ( 2:-1)[ 0:-1]< -1:-1>\t RQT PAUSE  "));
  EXPECT_TRUE(Has(trace, " Syc      ( 2:-1)[ 0:-1]< -1:-1>\t RQT PAUSE  "));
  SycTraceSetDebugLevel(5);
  // At level 5 a task message is traced only where the kernel handles it.
  SykTaskMessage(tk_.Task(1, 0), SYC_MSG_CFLUX, nullptr, 0);
  tk_.Tick();
  const std::string fewer = cap_.Take();
  EXPECT_TRUE(Has(fewer, " Syc      "));
  EXPECT_FALSE(Has(fewer, "Syc>Mast"));
  EXPECT_FALSE(Has(fewer, "Mast>Syc"));
}

TEST(MasterChannels, DisconnectRemovesANamedChannelFile) {
  char name[] = "/tmp/talivo_master_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  TestKernel tk(0, 1, 0);
  // The master channel names an existing file; after disconnecting, that file can no longer be
  // opened.
  tk.k.options.master_a = name;
  ASSERT_TRUE(SycMasterConnect(&tk.k));
  SycMasterDisconnect(&tk.k);
  FILE* f = std::fopen(name, "r");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
}

}  // namespace
