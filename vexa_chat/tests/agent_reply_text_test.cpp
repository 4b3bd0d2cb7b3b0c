#include <gtest/gtest.h>

#include "vexa_chat/src/transcripts/agent_reply_text.h"

using namespace vexa;

TEST(AgentReplyText, RemovesCitationsOutsideCode) {
  struct Case {
    QString reply, visible;
  } cases[] = {
      {"No citations here.  \n", "No citations here.  \n"},
      {"Done.\n\n<oai-mem-citation>\nnote one\nnote two\n</oai-mem-citation>\n\n", "Done."},
      {"<oai-mem-citation>x</oai-mem-citation> tail", " tail"},
      {"a\n   <oai-mem-citation>x</oai-mem-citation>\nb", "a\nb"},
      // Not at the start of a line (after up to three spaces): no citation, nothing changes.
      {"see <oai-mem-citation>x</oai-mem-citation>  \n", "see <oai-mem-citation>x</oai-mem-citation>  \n"},
      {"    <oai-mem-citation>x</oai-mem-citation>\n", "    <oai-mem-citation>x</oai-mem-citation>\n"},
      // Never closed: everything from the opening line on goes.
      {"keep\n<oai-mem-citation>\nrest\nof it", "keep"},
      {"```\n<oai-mem-citation>\n```\nafter\n<oai-mem-citation>gone</oai-mem-citation>\n",
       "```\n<oai-mem-citation>\n```\nafter"},
      // Four backticks do not close at three, so the tag after them is still code.
      {"````md\n```\n<oai-mem-citation>\n````\n<oai-mem-citation>\nx\n</oai-mem-citation>",
       "````md\n```\n<oai-mem-citation>\n````"},
      {"~~~\n<oai-mem-citation>\n```\n~~~~\nz\n<oai-mem-citation>\n</oai-mem-citation>", "~~~\n<oai-mem-citation>\n```\n~~~~\nz"},
      // A backtick fence whose info string holds a backtick opens no block.
      {"``` a`b\n<oai-mem-citation>\n</oai-mem-citation>\nend", "``` a`b\nend"},
      // A closing fence with text after it does not close.
      {"```\n``` x\n<oai-mem-citation>\n```\n<oai-mem-citation>\n</oai-mem-citation>", "```\n``` x\n<oai-mem-citation>\n```"},
      {"a\n<oai-mem-citation>\n</oai-mem-citation>   kept\nb", "a\n   kept\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentReplyText::visible(c.reply), c.visible) << c.reply.toStdString();
}
