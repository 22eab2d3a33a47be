#include "presence/discord_lines.h"

#include <string.h>

#include "nowplaying/output_template.h"

namespace {

// Placeholder until the lines are cut and padded as Discord takes them.
void BuildLine(const char* format, const DiscordLineTexts& texts, const AnsiCodePageOps& codePage,
               char (&line)[DiscordLineSize]) {
  char ansi[DiscordLineSize];
  const OutputTemplateTexts filled = {texts.title, texts.artist, texts.album, "", ""};
  const size_t length = ExpandOutputTemplate(format, filled, ansi, sizeof ansi, codePage.characterLength);
  size_t written = 0;
  if (!codePage.toUtf8(ansi, length, line, sizeof line - 1, &written)) written = 0;
  line[written] = '\0';
}

}  // namespace

void BuildDiscordLines(const DiscordSettings& settings, const DiscordLineTexts& texts,
                       const AnsiCodePageOps& codePage, DiscordLines& lines) {
  BuildLine(settings.Details, texts, codePage, lines.details);
  BuildLine(settings.State, texts, codePage, lines.state);
}
