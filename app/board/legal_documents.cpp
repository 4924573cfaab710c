/*
 * Builds the terms of use and the privacy notice as whole HTML pages in Korean, English and French
 * and hands them out as one list. Each page is a body text compiled in as a raw string, with a
 * table row that gives its file name, language, title and date wording; one function puts the
 * shared frame, style and date around it. All pages are made together on the first request and
 * kept for the rest of the process. Nothing ties the languages together, so a change to one text
 * has to be carried into its siblings by hand.
 */
#include "app/board/legal_documents.h"

#include <array>
#include <string>

#include "app/board/labels.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

// What each document says. The body is the text under the document's heading and its date
// line; the date is the one the build keeps for the documents and the settings' "Last
// updated" line alike, so the two never disagree.
struct Source {
  // The kind of document and the language, as in "terms.ko.html". It is handed on unchanged as the
  // first part of the LegalDocument, so it has to differ from row to row for a caller to tell the
  // pages apart by it.
  std::string_view name;
  // Goes into the page's language attribute, and compose compares it with "fr" to choose the
  // spacing of the date line. It has to be the bare code: "fr-FR" would do as an attribute, but
  // the date line would lose the space before its colon.
  std::string_view lang;
  // Written twice, as the title of the page and as its heading. It is not escaped, so an ampersand
  // or a less-than sign would have to stand here as an HTML entity; the apostrophe in a French
  // title needs none.
  std::string_view title;
  // The words alone: compose adds the colon, the spaces and the date.
  std::string_view updated;  // "Last updated" in the document's language
  // A fragment, not a page: it begins below the date line and brings no main heading of its own.
  // compose drops its first byte, so it has to begin with a line feed and must not be empty.
  std::string_view body;
};

// The compiler joins these literals without adding a space or a line break. The column is at most
// 46em wide and centred: with a 16-pixel font that is 46 × 16 = 736 pixels, plus 19.2 pixels of
// padding at each side. The dark rules come last because they use the same selectors as the light
// ones and win only by their place; what they do not name, such as the font and the cell padding,
// stays. They follow the colour scheme of the viewer that shows the page, not the application's
// theme setting.
constexpr std::string_view kStyle =
    "body{font-family:system-ui,sans-serif;line-height:1.55;max-width:46em;margin:2em auto;padding:0 1.2em;"
    "color:#1b2530;background:#ffffff}"
    "h1{font-size:1.6em}h2{font-size:1.15em;margin-top:1.8em}"
    "code{font-size:.92em}.updated{color:#5b6b7a}"
    "table{border-collapse:collapse}td,th{border:1px solid #dce2e8;padding:.35em .6em;text-align:left;vertical-align:top}"
    "@media (prefers-color-scheme:dark){body{color:#e6ecf0;background:#161e25}.updated{color:#93a3b0}"
    "td,th{border-color:#2a3641}}";

// The English terms. A raw string takes quotation marks, parentheses and line breaks as typed and
// ends at the first closing parenthesis followed by html and a quotation mark, so that sequence
// cannot occur in the text. It is still HTML: the ampersand of the menu path in sections 3 and 6
// is written as an entity. The nine section numbers are typed into the headings, and the Korean
// and French terms repeat both the numbers and the section ids, so a section put in between means
// renumbering in all three.
constexpr std::string_view kTermsEn = R"html(
<p>Vorlane is a desktop application that shows, on one board, what the AI coding agents you run on this computer (Claude Code, Codex, Gemini CLI, Cursor) are doing in which project folder. These terms govern your use of the application. By installing or using Vorlane you accept them.</p>

<h2 id="use">1. What you may do</h2>
<p>You may install Vorlane on computers you use and use it for your own work and your team's work. You may not use it to watch other people's computers or agents without their knowledge.</p>

<h2 id="changes">2. What Vorlane changes on your computer</h2>
<ul>
<li>It keeps its own files in its data folder, <code>.vorlane</code> in your home folder (folders readable only by you, files written whole and readable only by you).</li>
<li>It adds its hook entries to the configuration files of the agents it supports (<code>~/.claude/settings.json</code>, Codex's <code>hooks.json</code>, <code>~/.gemini/settings.json</code>) and registers its tool server for Claude Code and Cursor (<code>~/.claude.json</code>, <code>~/.cursor/mcp.json</code>). Your own entries stay as they are; only entries that run Vorlane's companion program <code>vl</code> are added, replaced or removed.</li>
<li>It places the companion program <code>vl</code> in its data folder and appends one marked block to your shell's profile so that <code>vl</code> is found. It never rewrites the profile.</li>
</ul>

<h2 id="servers">3. Team servers</h2>
<p>Vorlane works without a server. If you connect it to a team server, the records described in the privacy notice go to that server, and the server can ask this computer to show the board or to bring a project's agent window to the front. A team server is run by whoever runs it; its own terms, privacy policy and refund policy (Settings → Terms &amp; policies → Server) govern what it does with what it receives. Connect only to servers you trust. You can go back to working without a server at any time from the status menu ("Use without a server").</p>

<h2 id="agents">4. Your agents and your work</h2>
<p>Vorlane does not run AI models and does not act for your agents. It reads what they write and shows it; a state it shows can be late or wrong. With "AI handoff" on, it gives a new Claude Code session a short note of what other sessions did in the same folder (see the privacy notice). You remain responsible for your agents, your code and your accounts with the agents' providers, whose own terms apply to them.</p>

<h2 id="updates">5. Updates</h2>
<p>With "Update notices" on, Vorlane tells you when a newer version is out; it installs nothing without your choice. A team server you use may say that the version you run is no longer accepted; Vorlane then asks you to update.</p>

<h2 id="refunds">6. Fees and refunds</h2>
<p>The Vorlane application takes no payment: it contains no purchase and no subscription, so there is nothing to refund through it. Fees for a hosted team server, and their refunds, are set out in that server's refund policy (Settings → Terms &amp; policies → Server).</p>

<h2 id="warranty">7. No warranty</h2>
<p>Vorlane is provided as it is, without any warranty, express or implied, including fitness for a particular purpose. To the extent the law allows, its makers are not liable for any loss that comes from using it or from being unable to use it. Nothing in these terms limits rights that the law of your country gives you and that cannot be waived.</p>

<h2 id="end">8. Stopping</h2>
<p>You may stop using Vorlane at any time: quit it, remove the application and its data folder <code>~/.vorlane</code>, and remove the entries that run <code>vl</code> from the agents' files and the marked block from your shell's profile.</p>

<h2 id="revisions">9. Changes to these terms</h2>
<p>New versions of these terms come with new versions of the application; the date above is the date of this text.</p>
)html";

// The English privacy notice. It describes what other code does, so its figures have to follow
// that code by hand: 90 days of work history, 120 characters of a question, 10 seconds before the
// update check, 6 hours between fetches of notices, 72 hours and 700 characters for the handoff.
// Each figure stands again in the Korean and the French notice. Section 4 refers to section 1 by
// its number, in all three languages, so a new order of the sections has to correct that reference
// too.
constexpr std::string_view kPrivacyEn = R"html(
<p>Vorlane works on this computer. Nothing it keeps leaves this computer unless you connect a team server or leave on the options that talk to Vorlane's site (vorlane.app). This notice says what is kept, what is read, what is sent, to whom and when, and how to turn each part off.</p>

<h2 id="kept">1. What stays on this computer</h2>
<p>Everything below is kept in the data folder <code>~/.vorlane</code>, which only you can read:</p>
<ul>
<li><b>Sessions:</b> for each agent session, the agent, the project folder, whether it is working or waiting, the first line of your latest question and the path of its conversation file.</li>
<li><b>Projects and work history:</b> the project folders on the board and, per project, the first lines of your questions and the agents' replies and the names of the files they changed. Work history is kept for the time set in Settings → Behavior → "Keep work history" (90 days unless you change it; "Forever" keeps it all).</li>
<li><b>Your notes, your settings, the board's order and your link list.</b></li>
<li><b>Usage counts</b> (<code>usage.json</code>): per day, how often the board was opened, windows were switched, links were opened and each feature was used, and the most projects, agents and host applications seen at once. No names, paths, questions or code.</li>
<li><b>Logs</b> of the application's own events and of records a team server refused (<code>app.log</code>, <code>errors.log</code>).</li>
<li><b>With a team server:</b> its address and your login (<code>config.json</code>), and records waiting to be sent.</li>
</ul>

<h2 id="read">2. What Vorlane reads on this computer</h2>
<ul>
<li>The conversation files of Claude Code and Codex: only the part added since the last reply, to update the board and the work history. Vorlane does not copy them anywhere.</li>
<li>The list of open VS Code and Cursor windows, to show which projects have a window open, and whether the agents' processes are still running, to tell whether their sessions are still alive.</li>
<li>While the board is shown and "Find test pages in browser tabs" is allowed: the ports that running programs listen on and the addresses and titles of tabs in browsers that are already running. Only a project's own test pages are shown; nothing else is kept.</li>
<li>Each project's git remote and homepage. When you click a project's GitHub icon, the <code>gh</code> program asks GitHub for the current branch's pull request.</li>
</ul>

<h2 id="server">3. What goes to a team server</h2>
<p>Only after you connect a team server and log in (in your browser), and only to that server:</p>
<ul>
<li>Live session status: the agent, whether it is working or waiting, the first line of your question (120 characters at most), the kind of tool in use, where the agent runs (terminal, editor or desktop app), this computer's name and the path of the conversation file.</li>
<li>Work summaries, task lists and finished tasks that your agents write through Vorlane's tools, including the checklists of documents in the project folder that an agent asks to record.</li>
<li>Commits: their hash, branch, first line of the message, author e-mail, the names of the changed files, the counts of changed lines and the time.</li>
<li>The project folders open in your editors on this computer, and, with "Watch Cursor" on, the titles of Cursor chats.</li>
<li>The outcome of what the server asked this computer to do (show the board, bring an agent window forward).</li>
</ul>
<p>Full conversations are not sent. Whoever runs the server decides what it does with these records; its privacy policy is under Settings → Terms &amp; policies → Server. To stop sending, choose "Use without a server" in the status menu or log out.</p>

<h2 id="vendor">4. What goes to Vorlane's site</h2>
<ul>
<li><b>Update check</b> ("Update notices" on): 10 seconds after launch and then once a day, Vorlane asks vorlane.app whether a newer version is out. The version is compared on this computer.</li>
<li><b>Notices</b> ("Update notices" on): at launch and every 6 hours, Vorlane fetches the current notices; which of them apply to this version is decided on this computer.</li>
<li><b>Anonymous usage stats</b> ("Share anonymous usage stats" on): once a day, the usage counts of the days not yet sent (see section 1), with a random ID made for this installation, the application's version, the system's version and the interface language. No project names, paths, questions or code.</li>
</ul>
<p>The update check and the notices carry no values of yours; like every request Vorlane makes, they carry the program's name and version, and the other side sees your IP address. Turn them off in Settings → Behavior. While you use a team server, the update check also asks that server which versions it accepts, whatever the setting.</p>

<h2 id="handoff">5. What is handed to another AI</h2>
<p>With "AI handoff" on, when a new Claude Code session starts in a folder you added as a project, Vorlane puts into it, as its first message, what other agent sessions did in that folder in the last 72 hours (first lines of questions and replies, changed file names, what is running now), in 700 characters or less. That message becomes part of the Claude Code conversation and goes to Anthropic under their terms. Turn it off in Settings → Behavior → "AI handoff".</p>

<h2 id="choices">6. Your choices</h2>
<table>
<tr><th>To stop</th><th>Do this</th></tr>
<tr><td>sending to a team server</td><td>status menu → "Use without a server", or log out</td></tr>
<tr><td>the update check and notices</td><td>Settings → Behavior → "Update notices"</td></tr>
<tr><td>usage stats going to vorlane.app</td><td>Settings → Behavior → "Share anonymous usage stats"</td></tr>
<tr><td>notes for new Claude Code sessions</td><td>Settings → Behavior → "AI handoff"</td></tr>
<tr><td>reading browser tabs</td><td>Settings → Behavior → "Find test pages in browser tabs"</td></tr>
<tr><td>keeping work history long</td><td>Settings → Behavior → "Keep work history"</td></tr>
</table>
<p>Settings → Data shows what applies right now. To remove everything Vorlane keeps, quit it and delete <code>~/.vorlane</code>.</p>

<h2 id="revisions">7. Changes to this notice</h2>
<p>When Vorlane starts to keep or send something else, this notice changes with the version that does it; the date above is the date of this text.</p>
)html";

// The Korean terms, with the sections, ids and order of the English ones. The characters are typed
// directly and not as entities, so this source has to stay in UTF-8, the encoding that the page
// declares. Names of settings and menu entries stand in corner brackets as plain text; they are
// not taken from the label table, so a label that is reworded has to be reworded here as well. The
// last section speaks of the date above, which holds because compose writes the date line before
// the body.
constexpr std::string_view kTermsKo = R"html(
<p>Vorlane 는 이 컴퓨터에서 쓰는 AI 코딩 에이전트(Claude Code, Codex, Gemini CLI, Cursor)가 어느 프로젝트 폴더에서 무엇을 하는지 한 판에 보여 주는 데스크톱 앱입니다. 이 약관은 앱을 쓰는 일에 적용됩니다. Vorlane 를 설치하거나 쓰면 이 약관에 동의한 것으로 봅니다.</p>

<h2 id="use">1. 쓸 수 있는 범위</h2>
<p>자신이 쓰는 컴퓨터에 설치해 자신과 팀의 일에 쓸 수 있습니다. 남의 컴퓨터나 에이전트를 그 사람 모르게 지켜보는 데 쓰면 안 됩니다.</p>

<h2 id="changes">2. 컴퓨터에서 바꾸는 것</h2>
<ul>
<li>자기 파일은 데이터 폴더(홈 폴더의 <code>.vorlane</code>)에 둡니다. 폴더와 파일은 본인만 읽을 수 있고, 파일은 통째로 새로 씁니다.</li>
<li>지원하는 에이전트의 설정 파일(<code>~/.claude/settings.json</code>, Codex 의 <code>hooks.json</code>, <code>~/.gemini/settings.json</code>)에 훅 항목을 더하고, Claude Code 와 Cursor 에 도구 서버를 등록합니다(<code>~/.claude.json</code>, <code>~/.cursor/mcp.json</code>). 사용자가 넣은 항목은 그대로 두고, 동반 프로그램 <code>vl</code> 을 부르는 항목만 더하거나 바꾸거나 뺍니다.</li>
<li>동반 프로그램 <code>vl</code> 을 데이터 폴더에 두고, 셸 프로필 끝에 표시한 블록 하나를 더해 <code>vl</code> 을 찾을 수 있게 합니다. 프로필을 고쳐 쓰지는 않습니다.</li>
</ul>

<h2 id="servers">3. 팀 서버</h2>
<p>Vorlane 는 서버 없이도 동작합니다. 팀 서버에 이으면 개인정보 처리 안내에 적은 기록이 그 서버로 가고, 서버는 이 컴퓨터에 상황판을 띄우거나 프로젝트의 에이전트 창을 앞으로 가져오라고 요청할 수 있습니다. 팀 서버는 그것을 운영하는 쪽이 운영하며, 받은 기록을 어떻게 다루는지는 그 서버의 약관·개인정보 처리방침·환불 정책(설정 → 약관·정책 → 서버)이 정합니다. 믿을 수 있는 서버에만 이으세요. 상태 메뉴의 「서버 없이 쓰기 (이 컴퓨터만)」로 언제든 서버 없이 쓰기로 돌아갈 수 있습니다.</p>

<h2 id="agents">4. 에이전트와 작업</h2>
<p>Vorlane 는 AI 모델을 부르지 않고 에이전트 대신 무엇을 하지도 않습니다. 에이전트가 남긴 것을 읽어 보여 줄 뿐이라, 보여 주는 상태가 늦거나 틀릴 수 있습니다. 「AI 끼리 이어 주기」가 켜져 있으면 새 Claude Code 세션에 같은 폴더의 다른 세션이 한 일을 짧게 넣어 줍니다(개인정보 처리 안내 참고). 에이전트, 코드, 에이전트 제공자 계정에 대한 책임은 사용자에게 있고, 거기에는 제공자의 약관이 적용됩니다.</p>

<h2 id="updates">5. 업데이트</h2>
<p>「업데이트 알림」이 켜져 있으면 새 버전이 나왔을 때 알려 줍니다. 사용자가 고르지 않으면 아무것도 설치하지 않습니다. 쓰고 있는 팀 서버가 지금 버전을 더는 받지 않는다고 하면 업데이트하라고 묻습니다.</p>

<h2 id="refunds">6. 요금과 환불</h2>
<p>Vorlane 앱은 돈을 받지 않습니다. 앱 안에 구매나 구독이 없으므로 앱을 통해 환불할 것도 없습니다. 호스팅되는 팀 서버의 요금과 그 환불은 그 서버의 환불 정책(설정 → 약관·정책 → 서버)에 적혀 있습니다.</p>

<h2 id="warranty">7. 보증하지 않음</h2>
<p>Vorlane 는 있는 그대로 제공되며, 특정 목적에 맞는다는 것을 포함해 명시적이든 묵시적이든 어떤 보증도 하지 않습니다. 법이 허락하는 한, 앱을 쓰거나 쓰지 못해서 생긴 손해에 대해 만든 쪽은 책임지지 않습니다. 이 약관은 사용자 나라의 법이 보장하고 포기할 수 없는 권리를 줄이지 않습니다.</p>

<h2 id="end">8. 그만 쓰기</h2>
<p>언제든 그만 쓸 수 있습니다. 앱을 끄고, 앱과 데이터 폴더 <code>~/.vorlane</code> 를 지우고, 에이전트 설정 파일에서 <code>vl</code> 을 부르는 항목과 셸 프로필의 표시한 블록을 지우세요.</p>

<h2 id="revisions">9. 약관의 변경</h2>
<p>새 약관은 새 버전의 앱과 함께 옵니다. 위의 날짜가 이 글의 날짜입니다.</p>
)html";

// The Korean privacy notice. A setting can be quoted in several places: the one for update notices
// stands twice in section 4, once in the table of section 6 and once in section 5 of the Korean
// terms, so renaming it means four changes, and the same four in English and in French. The
// section ids equal those of the English notice, so a fragment such as "vendor" leads to the same
// subject in each language.
constexpr std::string_view kPrivacyKo = R"html(
<p>Vorlane 는 이 컴퓨터에서 동작합니다. 팀 서버에 잇거나 Vorlane 사이트(vorlane.app)와 주고받는 설정을 켜 두지 않는 한, 남기는 것은 이 컴퓨터 밖으로 나가지 않습니다. 이 안내는 무엇을 남기고, 읽고, 보내는지, 누구에게 언제 보내는지, 각각을 어떻게 끄는지 적습니다.</p>

<h2 id="kept">1. 이 컴퓨터에만 남는 것</h2>
<p>아래는 모두 본인만 읽을 수 있는 데이터 폴더 <code>~/.vorlane</code> 에 남습니다.</p>
<ul>
<li><b>세션:</b> 에이전트 세션마다 어느 에이전트인지, 프로젝트 폴더, 작업 중인지 입력 대기인지, 마지막 질문의 첫 줄, 대화 파일의 경로.</li>
<li><b>프로젝트와 작업 내역:</b> 상황판의 프로젝트 폴더, 프로젝트마다 질문과 에이전트 답의 첫 줄, 고친 파일 이름. 작업 내역은 설정 → 동작 → 「작업 내역 보관」에서 정한 기간 동안 남습니다(바꾸지 않으면 90일, 「계속」은 모두 남깁니다).</li>
<li><b>메모, 설정, 상황판 순서, 링크 목록.</b></li>
<li><b>사용 횟수</b>(<code>usage.json</code>): 하루마다 상황판을 연 횟수, 창을 바꾼 횟수, 링크를 연 횟수, 기능별 사용 횟수, 한꺼번에 본 프로젝트·에이전트·앱의 최대 수. 이름·경로·질문·코드는 없습니다.</li>
<li><b>기록:</b> 앱 자신의 일과 팀 서버가 받지 않은 기록(<code>app.log</code>, <code>errors.log</code>).</li>
<li><b>팀 서버를 쓰면:</b> 서버 주소와 로그인 정보(<code>config.json</code>), 보내기를 기다리는 기록.</li>
</ul>

<h2 id="read">2. Vorlane 가 이 컴퓨터에서 읽는 것</h2>
<ul>
<li>Claude Code 와 Codex 의 대화 파일: 상황판과 작업 내역을 새로 고치려고, 마지막 답 뒤에 늘어난 부분만 읽습니다. 어디로도 옮기지 않습니다.</li>
<li>VS Code·Cursor 에 열린 창 목록(어느 프로젝트에 창이 열렸는지 보이려고), 에이전트 프로세스가 아직 돌고 있는지(세션이 아직 살아 있는지 알려고).</li>
<li>상황판이 떠 있고 「브라우저 탭에서 테스트 페이지 찾기」를 허락한 동안: 실행 중인 프로그램이 연 포트, 이미 켜져 있는 브라우저의 탭 주소와 제목. 그 프로젝트의 테스트 페이지만 보여 주고 나머지는 남기지 않습니다.</li>
<li>프로젝트의 git 원격 주소와 홈페이지. GitHub 아이콘을 누르면 <code>gh</code> 프로그램이 지금 브랜치의 PR 을 GitHub 에 묻습니다.</li>
</ul>

<h2 id="server">3. 팀 서버로 가는 것</h2>
<p>팀 서버에 잇고 (브라우저에서) 로그인한 뒤에만, 그 서버로만 갑니다.</p>
<ul>
<li>세션 상태: 어느 에이전트인지, 작업 중인지 입력 대기인지, 질문의 첫 줄(120자까지), 쓰고 있는 도구의 종류, 에이전트가 도는 곳(터미널·편집기·데스크톱 앱), 이 컴퓨터의 이름, 대화 파일의 경로.</li>
<li>에이전트가 Vorlane 도구로 남긴 작업 요약, 할 일 목록, 끝낸 할 일. 에이전트가 기록하라고 한 프로젝트 폴더 안 문서의 체크리스트도 포함합니다.</li>
<li>커밋: 해시, 브랜치, 메시지 첫 줄, 작성자 이메일, 바뀐 파일 이름, 바뀐 줄 수, 시각.</li>
<li>이 컴퓨터의 편집기에 열린 프로젝트 폴더, 그리고 「Cursor 연동」이 켜져 있으면 Cursor 대화 제목.</li>
<li>서버가 이 컴퓨터에 요청한 일(상황판 띄우기, 에이전트 창 가져오기)의 결과.</li>
</ul>
<p>대화 원문은 보내지 않습니다. 서버가 이 기록을 어떻게 다루는지는 서버를 운영하는 쪽이 정하며, 그 개인정보 처리방침은 설정 → 약관·정책 → 서버에 있습니다. 보내기를 멈추려면 상태 메뉴에서 「서버 없이 쓰기 (이 컴퓨터만)」를 고르거나 로그아웃하세요.</p>

<h2 id="vendor">4. Vorlane 사이트로 가는 것</h2>
<ul>
<li><b>업데이트 확인</b>(「업데이트 알림」 켬): 켠 지 10초 뒤와 그 뒤 하루에 한 번, 새 버전이 나왔는지 vorlane.app 에 묻습니다. 버전 비교는 이 컴퓨터에서 합니다.</li>
<li><b>공지</b>(「업데이트 알림」 켬): 켤 때와 6시간마다 지금 공지를 받아 옵니다. 어느 공지가 이 버전에 해당하는지는 이 컴퓨터에서 정합니다.</li>
<li><b>익명 사용 통계</b>(「익명 사용 통계 보내기」 켬): 하루에 한 번, 아직 보내지 않은 날의 사용 횟수(1장 참고)를 이 설치에 만든 무작위 ID, 앱 버전, 시스템 버전, 화면 언어와 함께 보냅니다. 프로젝트 이름·경로·질문·코드는 보내지 않습니다.</li>
</ul>
<p>업데이트 확인과 공지에는 사용자의 값이 실리지 않습니다. Vorlane 의 모든 요청처럼 프로그램 이름과 버전이 실리고, 받는 쪽에는 인터넷 주소(IP)가 보입니다. 설정 → 동작에서 끌 수 있습니다. 팀 서버를 쓰는 동안에는 설정과 상관없이 업데이트 확인이 그 서버에도 어느 버전을 받는지 묻습니다.</p>

<h2 id="handoff">5. 다른 AI 에 넘기는 것</h2>
<p>「AI 끼리 이어 주기」가 켜져 있으면, 프로젝트로 추가한 폴더에서 새 Claude Code 세션이 시작할 때 같은 폴더에서 지난 72시간 동안 다른 에이전트 세션이 한 일(질문·답의 첫 줄, 고친 파일 이름, 지금 작업 중인 것)을 700자 안으로 그 세션의 첫 글로 넣습니다. 그 글은 Claude Code 대화의 일부가 되어 Anthropic 의 약관에 따라 Anthropic 으로 갑니다. 설정 → 동작 → 「AI 끼리 이어 주기」로 끕니다.</p>

<h2 id="choices">6. 고를 수 있는 것</h2>
<table>
<tr><th>멈추려는 것</th><th>하는 법</th></tr>
<tr><td>팀 서버로 보내기</td><td>상태 메뉴 → 「서버 없이 쓰기 (이 컴퓨터만)」, 또는 로그아웃</td></tr>
<tr><td>업데이트 확인과 공지</td><td>설정 → 동작 → 「업데이트 알림」</td></tr>
<tr><td>vorlane.app 으로 가는 사용 통계</td><td>설정 → 동작 → 「익명 사용 통계 보내기」</td></tr>
<tr><td>새 Claude Code 세션에 넣는 글</td><td>설정 → 동작 → 「AI 끼리 이어 주기」</td></tr>
<tr><td>브라우저 탭 읽기</td><td>설정 → 동작 → 「브라우저 탭에서 테스트 페이지 찾기」</td></tr>
<tr><td>작업 내역을 오래 남기기</td><td>설정 → 동작 → 「작업 내역 보관」</td></tr>
</table>
<p>지금 적용되는 것은 설정 → 데이터에서 볼 수 있습니다. Vorlane 가 남긴 것을 모두 지우려면 앱을 끄고 <code>~/.vorlane</code> 를 지우세요.</p>

<h2 id="revisions">7. 안내의 변경</h2>
<p>Vorlane 가 다른 것을 남기거나 보내기 시작하면, 그렇게 하는 버전과 함께 이 안내도 바뀝니다. 위의 날짜가 이 글의 날짜입니다.</p>
)html";

// The French terms. Accented letters and guillemets are typed as UTF-8, and the apostrophes are
// the plain ASCII character, which needs no escape in a raw string or between tags. The menu path
// in sections 3 and 6 has "et" where the English has an ampersand, so no entity is needed. Colons
// and semicolons have a space before them throughout, the habit that compose keeps for the date
// line.
constexpr std::string_view kTermsFr = R"html(
<p>Vorlane est une application de bureau qui montre, sur un seul tableau, ce que font les agents de programmation IA de cet ordinateur (Claude Code, Codex, Gemini CLI, Cursor) et dans quel dossier de projet. Ces conditions régissent l'utilisation de l'application. En installant ou en utilisant Vorlane, vous les acceptez.</p>

<h2 id="use">1. Ce que vous pouvez faire</h2>
<p>Vous pouvez installer Vorlane sur les ordinateurs que vous utilisez et vous en servir pour votre travail et celui de votre équipe. Vous ne pouvez pas l'utiliser pour observer l'ordinateur ou les agents d'autres personnes à leur insu.</p>

<h2 id="changes">2. Ce que Vorlane modifie sur votre ordinateur</h2>
<ul>
<li>Il garde ses fichiers dans son dossier de données, <code>.vorlane</code> dans votre dossier personnel (dossiers et fichiers lisibles par vous seul, fichiers réécrits en entier).</li>
<li>Il ajoute ses entrées de hook aux fichiers de configuration des agents pris en charge (<code>~/.claude/settings.json</code>, le <code>hooks.json</code> de Codex, <code>~/.gemini/settings.json</code>) et déclare son serveur d'outils pour Claude Code et Cursor (<code>~/.claude.json</code>, <code>~/.cursor/mcp.json</code>). Vos propres entrées restent telles quelles ; seules les entrées qui lancent le programme compagnon <code>vl</code> sont ajoutées, remplacées ou retirées.</li>
<li>Il place le programme compagnon <code>vl</code> dans son dossier de données et ajoute à la fin du profil de votre shell un bloc marqué pour que <code>vl</code> soit trouvé. Il ne réécrit jamais ce profil.</li>
</ul>

<h2 id="servers">3. Serveurs d'équipe</h2>
<p>Vorlane fonctionne sans serveur. Si vous le reliez à un serveur d'équipe, les enregistrements décrits dans l'avis de confidentialité vont à ce serveur, et le serveur peut demander à cet ordinateur d'afficher le tableau ou d'amener au premier plan la fenêtre de l'agent d'un projet. Un serveur d'équipe est exploité par celui qui l'exploite ; ses propres conditions, sa politique de confidentialité et sa politique de remboursement (Réglages → Conditions et politiques → Serveur) régissent ce qu'il fait de ce qu'il reçoit. Ne vous reliez qu'à des serveurs de confiance. Vous pouvez revenir à tout moment au travail sans serveur depuis le menu d'état (« Utiliser sans serveur (cet ordinateur seulement) »).</p>

<h2 id="agents">4. Vos agents et votre travail</h2>
<p>Vorlane n'exécute aucun modèle d'IA et n'agit pas à la place de vos agents. Il lit ce qu'ils écrivent et l'affiche ; un état affiché peut être en retard ou faux. Avec « Relais entre IA » activé, il donne à une nouvelle session Claude Code une courte note sur ce que d'autres sessions ont fait dans le même dossier (voir l'avis de confidentialité). Vous restez responsable de vos agents, de votre code et de vos comptes chez les fournisseurs des agents, dont les propres conditions s'appliquent.</p>

<h2 id="updates">5. Mises à jour</h2>
<p>Avec « Avis de mise à jour » activé, Vorlane vous signale qu'une version plus récente est sortie ; il n'installe rien sans votre choix. Un serveur d'équipe que vous utilisez peut indiquer que votre version n'est plus acceptée ; Vorlane vous demande alors de mettre à jour.</p>

<h2 id="refunds">6. Tarifs et remboursements</h2>
<p>L'application Vorlane ne prend aucun paiement : elle ne contient ni achat ni abonnement, il n'y a donc rien à rembourser par son intermédiaire. Les tarifs d'un serveur d'équipe hébergé et leurs remboursements figurent dans la politique de remboursement de ce serveur (Réglages → Conditions et politiques → Serveur).</p>

<h2 id="warranty">7. Aucune garantie</h2>
<p>Vorlane est fourni tel quel, sans garantie d'aucune sorte, expresse ou implicite, y compris d'adéquation à un usage particulier. Dans la mesure permise par la loi, ses auteurs ne sont responsables d'aucune perte résultant de son utilisation ou de l'impossibilité de l'utiliser. Rien dans ces conditions ne limite les droits que la loi de votre pays vous accorde et auxquels on ne peut renoncer.</p>

<h2 id="end">8. Arrêter</h2>
<p>Vous pouvez cesser d'utiliser Vorlane à tout moment : quittez-le, supprimez l'application et son dossier de données <code>~/.vorlane</code>, puis retirez des fichiers des agents les entrées qui lancent <code>vl</code> et, du profil de votre shell, le bloc marqué.</p>

<h2 id="revisions">9. Modifications de ces conditions</h2>
<p>Les nouvelles versions de ces conditions arrivent avec les nouvelles versions de l'application ; la date ci-dessus est celle de ce texte.</p>
)html";

// The French privacy notice. As in the other two languages, section 6 is a table, the one place
// where the cell rules of kStyle apply. Below its header it has six rows, each saying how to stop
// something that an earlier section describes. An option that makes the application read, keep or
// send something more therefore needs a sentence in its section and a row in this table, in each
// of the three languages.
constexpr std::string_view kPrivacyFr = R"html(
<p>Vorlane fonctionne sur cet ordinateur. Rien de ce qu'il conserve ne quitte cet ordinateur, sauf si vous reliez un serveur d'équipe ou laissez activées les options qui échangent avec le site de Vorlane (vorlane.app). Cet avis dit ce qui est conservé, lu et envoyé, à qui et quand, et comment désactiver chaque partie.</p>

<h2 id="kept">1. Ce qui reste sur cet ordinateur</h2>
<p>Tout ce qui suit est conservé dans le dossier de données <code>~/.vorlane</code>, lisible par vous seul :</p>
<ul>
<li><b>Sessions :</b> pour chaque session d'agent, l'agent, le dossier du projet, s'il travaille ou attend, la première ligne de votre dernière question et le chemin de son fichier de conversation.</li>
<li><b>Projets et historique de travail :</b> les dossiers de projet du tableau et, par projet, les premières lignes de vos questions et des réponses des agents ainsi que les noms des fichiers modifiés. L'historique est gardé pendant la durée choisie dans Réglages → Comportement → « Conserver l'historique de travail » (90 jours si vous ne la changez pas ; « Toujours » garde tout).</li>
<li><b>Vos notes, vos réglages, l'ordre du tableau et votre liste de liens.</b></li>
<li><b>Les compteurs d'utilisation</b> (<code>usage.json</code>) : par jour, combien de fois le tableau a été ouvert, les fenêtres changées, les liens ouverts et chaque fonction utilisée, et le plus grand nombre de projets, d'agents et d'applications vus en même temps. Ni noms, ni chemins, ni questions, ni code.</li>
<li><b>Les journaux</b> des événements de l'application et des enregistrements refusés par un serveur d'équipe (<code>app.log</code>, <code>errors.log</code>).</li>
<li><b>Avec un serveur d'équipe :</b> son adresse et votre connexion (<code>config.json</code>), et les enregistrements en attente d'envoi.</li>
</ul>

<h2 id="read">2. Ce que Vorlane lit sur cet ordinateur</h2>
<ul>
<li>Les fichiers de conversation de Claude Code et de Codex : seulement la partie ajoutée depuis la dernière réponse, pour mettre à jour le tableau et l'historique. Vorlane ne les copie nulle part.</li>
<li>La liste des fenêtres VS Code et Cursor ouvertes, pour montrer quels projets ont une fenêtre ouverte, et si les processus des agents tournent encore, pour savoir si leurs sessions sont toujours en cours.</li>
<li>Pendant que le tableau est affiché et que « Trouver les pages de test dans les onglets du navigateur » est autorisé : les ports ouverts par les programmes en cours et les adresses et titres des onglets des navigateurs déjà lancés. Seules les pages de test du projet sont affichées ; rien d'autre n'est conservé.</li>
<li>Le dépôt git distant et la page d'accueil de chaque projet. Quand vous cliquez sur l'icône GitHub d'un projet, le programme <code>gh</code> demande à GitHub la pull request de la branche courante.</li>
</ul>

<h2 id="server">3. Ce qui va à un serveur d'équipe</h2>
<p>Seulement après que vous avez relié un serveur d'équipe et vous y êtes connecté (dans votre navigateur), et seulement à ce serveur :</p>
<ul>
<li>L'état des sessions en direct : l'agent, s'il travaille ou attend, la première ligne de votre question (120 caractères au plus), le type d'outil utilisé, l'endroit où l'agent tourne (terminal, éditeur ou application de bureau), le nom de cet ordinateur et le chemin du fichier de conversation.</li>
<li>Les résumés de travail, listes de tâches et tâches terminées que vos agents écrivent avec les outils de Vorlane, y compris les listes de contrôle des documents du dossier de projet qu'un agent demande d'enregistrer.</li>
<li>Les commits : leur empreinte, la branche, la première ligne du message, l'adresse e-mail de l'auteur, les noms des fichiers modifiés, le nombre de lignes modifiées et l'heure.</li>
<li>Les dossiers de projet ouverts dans vos éditeurs sur cet ordinateur et, avec « Suivre Cursor » activé, les titres des conversations Cursor.</li>
<li>Le résultat de ce que le serveur a demandé à cet ordinateur (afficher le tableau, amener une fenêtre d'agent au premier plan).</li>
</ul>
<p>Les conversations complètes ne sont pas envoyées. Celui qui exploite le serveur décide de ce qu'il fait de ces enregistrements ; sa politique de confidentialité se trouve dans Réglages → Conditions et politiques → Serveur. Pour arrêter l'envoi, choisissez « Utiliser sans serveur (cet ordinateur seulement) » dans le menu d'état ou déconnectez-vous.</p>

<h2 id="vendor">4. Ce qui va au site de Vorlane</h2>
<ul>
<li><b>Vérification des mises à jour</b> (« Avis de mise à jour » activé) : 10 secondes après le lancement puis une fois par jour, Vorlane demande à vorlane.app si une version plus récente est sortie. La comparaison des versions se fait sur cet ordinateur.</li>
<li><b>Annonces</b> (« Avis de mise à jour » activé) : au lancement et toutes les 6 heures, Vorlane récupère les annonces en cours ; celles qui concernent cette version sont choisies sur cet ordinateur.</li>
<li><b>Statistiques d'utilisation anonymes</b> (« Partager des statistiques d'utilisation anonymes » activé) : une fois par jour, les compteurs des jours pas encore envoyés (voir la section 1), avec un identifiant aléatoire créé pour cette installation, la version de l'application, la version du système et la langue de l'interface. Ni noms de projets, ni chemins, ni questions, ni code.</li>
</ul>
<p>La vérification des mises à jour et les annonces ne transportent aucune de vos valeurs ; comme toute requête de Vorlane, elles portent le nom et la version du programme, et l'autre côté voit votre adresse IP. Désactivez-les dans Réglages → Comportement. Tant que vous utilisez un serveur d'équipe, la vérification des mises à jour demande aussi à ce serveur quelles versions il accepte, quel que soit le réglage.</p>

<h2 id="handoff">5. Ce qui est transmis à une autre IA</h2>
<p>Avec « Relais entre IA » activé, quand une nouvelle session Claude Code démarre dans un dossier que vous avez ajouté comme projet, Vorlane y place, comme premier message, ce que d'autres sessions d'agents ont fait dans ce dossier au cours des 72 dernières heures (premières lignes des questions et des réponses, noms des fichiers modifiés, ce qui est en cours), en 700 caractères au plus. Ce message fait partie de la conversation Claude Code et va à Anthropic selon ses conditions. Désactivez-le dans Réglages → Comportement → « Relais entre IA ».</p>

<h2 id="choices">6. Vos choix</h2>
<table>
<tr><th>Pour arrêter</th><th>Faites ceci</th></tr>
<tr><td>l'envoi à un serveur d'équipe</td><td>menu d'état → « Utiliser sans serveur (cet ordinateur seulement) », ou déconnexion</td></tr>
<tr><td>la vérification des mises à jour et les annonces</td><td>Réglages → Comportement → « Avis de mise à jour »</td></tr>
<tr><td>l'envoi des statistiques à vorlane.app</td><td>Réglages → Comportement → « Partager des statistiques d'utilisation anonymes »</td></tr>
<tr><td>les notes pour les nouvelles sessions Claude Code</td><td>Réglages → Comportement → « Relais entre IA »</td></tr>
<tr><td>la lecture des onglets du navigateur</td><td>Réglages → Comportement → « Trouver les pages de test dans les onglets du navigateur »</td></tr>
<tr><td>la longue conservation de l'historique</td><td>Réglages → Comportement → « Conserver l'historique de travail »</td></tr>
</table>
<p>Réglages → Données montre ce qui s'applique en ce moment. Pour effacer tout ce que Vorlane conserve, quittez-le et supprimez <code>~/.vorlane</code>.</p>

<h2 id="revisions">7. Modifications de cet avis</h2>
<p>Quand Vorlane commence à conserver ou à envoyer autre chose, cet avis change avec la version qui le fait ; la date ci-dessus est celle de ce texte.</p>
)html";

// The order of the rows is the order in which callers get the pages: the terms before the notice
// within each language. The count is typed by hand. A seventh row does not compile until it is
// raised; a count above the number of rows leaves empty rows at the end, and compose throws
// std::out_of_range for their empty body. Japanese and German have no row, so a search by language
// has to expect no match for them.
constexpr std::array<Source, 6> kSources = {{
    {"terms.ko.html", "ko", "Vorlane 이용 약관", "마지막 수정", kTermsKo},
    {"privacy.ko.html", "ko", "Vorlane 개인정보 처리 안내", "마지막 수정", kPrivacyKo},
    {"terms.en.html", "en", "Vorlane terms of use", "Last updated", kTermsEn},
    {"privacy.en.html", "en", "Vorlane privacy notice", "Last updated", kPrivacyEn},
    {"terms.fr.html", "fr", "Conditions d'utilisation de Vorlane", "Dernière mise à jour", kTermsFr},
    {"privacy.fr.html", "fr", "Avis de confidentialité de Vorlane", "Dernière mise à jour", kPrivacyFr},
}};

// Makes one page by appending its pieces in reading order: the head with encoding, title and
// style, then the heading, the date line and the body. Nothing is escaped on the way, so a row has
// to hold ready HTML; this works for constants written in this source, and text that comes from
// outside the program would have to be escaped before it is added.
std::string compose(const Source& source) {
  // The constant ends in a line feed, which would otherwise stand inside the paragraph. The label
  // of the settings' date line trims the same constant in the same way. As all pages share it, a
  // new date for one text shows on every page.
  const std::string_view date = js_trim(kLegalDocumentsDate);
  std::string html;
  // The doctype has to come first, else browsers lay the page out in their quirks mode. The
  // language attribute that follows tells the browser and a screen reader what the text is written
  // in, which bears on the choice of a Korean font and on pronunciation.
  html += "<!doctype html>\n<html lang=\"";
  html += source.lang;
  // The encoding is declared ahead of the title because the Korean titles and one French title
  // already hold characters outside ASCII, and a page opened from a file has no transport header
  // to name it. Browsers look for this declaration within the first 1024 bytes, so longer
  // additions to the head belong after it.
  html += "\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  html += source.title;
  html += "</title>\n<style>";
  // Written into the page itself, so a page is complete as one string and needs no style sheet
  // beside it.
  html += kStyle;
  html += "</style>\n</head>\n<body>\n<h1>";
  html += source.title;
  // The class name ties this paragraph to the ".updated" rules of kStyle, one for the light and
  // one for the dark colours; a new name has to be changed there twice.
  html += "</h1>\n<p class=\"updated\">";
  html += source.updated;
  // The French row gives "Dernière mise à jour : " before the date, the English row "Last updated:
  // ". A further language that sets a space before the colon would have to be added to this test.
  html += source.lang == "fr" ? " : " : ": ";
  html += date;
  html += "</p>\n";
  // Every body begins with the line break typed after its opening parenthesis. The line above has
  // already ended, so keeping it would only leave a blank line. The cut does not look at what it
  // takes: a body that began directly with a tag would lose the opening bracket, and for an empty
  // one, where position 1 lies beyond size 0, substr throws std::out_of_range.
  html += source.body.substr(1);  // the raw text's first line feed
  // The closing parenthesis of each raw text stands on a line of its own, so the body ends with a
  // line feed and this tag starts a new line.
  html += "</body>\n</html>\n";
  return html;
}

// Holds the finished pages and the list made from them in one object, so both live equally long.
// It is meant to stay where it was built: if a LegalDocument refers to its text instead of holding
// it, the list of a copy would still point at the strings of the first object. legal_documents
// keeps to this with a single constant static and hands out no copy of it.
struct Built {
  // Sized from kSources, so a new row brings its slot along. A std::array has all its strings in
  // place from the start and does not move them while later ones are filled in, as a growing
  // vector would.
  std::array<std::string, kSources.size()> html;
  // Runs parallel to html and kSources: entry i of all three belongs to the same page. Callers are
  // given this array, while html only stands behind it. It is declared after html, so it is also
  // destroyed first.
  std::array<LegalDocument, kSources.size()> documents;
  // Does the whole work at construction; neither array is written again afterwards.
  Built() {
    for (std::size_t i = 0; i < kSources.size(); ++i) {
      // Has to come before the next line, which makes the entry from this string. Filled in
      // afterwards, it could leave an entry with the empty text that the slot began with.
      html[i] = compose(kSources[i]);
      // The name comes from the constant table, which lasts as long as the process, and the text
      // from this object, so both remain for as long as the entry can be reached.
      documents[i] = {kSources[i].name, html[i]};
    }
  }
};

}  // namespace

// The first call pays for composing the six pages; each later call returns the same memory without
// building or copying. It uses no state but its own static and the constants above, so it is not
// bound to the user-interface thread.
std::span<const LegalDocument> legal_documents() {
  // Built on the first call and not at program start. C++ lets other threads that arrive meanwhile
  // wait until the constructor has finished, so none sees a half-filled list. If the constructor
  // throws, for instance for lack of memory, the static counts as not built and the next call
  // starts again.
  static const Built built;
  // The caller gets a span into the static: it owns nothing, its entries cannot be changed through
  // it, and it may be kept until static objects are destroyed at the end of the process.
  return built.documents;
}

}  // namespace vl::app
