/* talivo_speak_lib MODE: speaks texts through one engine of the library,
 * as a program that uses it would, and checks what comes back.
 *   MODE: inproc or server (where the engine runs)
 * Each line of the standard input is "KIND ACTION FILE": the text of FILE,
 * read as KIND (plain, commands or ssml), with ACTION done once its audio
 * has begun: none, stop (talivo_stop) or pause (talivo_pause for 300 ms,
 * then talivo_resume). For each it prints "FILE samples N seconds S events E" (or
 * "FILE refused: WHY" for a text the library refuses, "FILE order: WHY"
 * for events out of order, below) and flushes; at the
 * end of the input the engine is closed and the status is 0, or 1 when
 * events of a text came out of order. A call that fails ends it with a
 * message and status 1. Out of order: an audio block that does not start where
 * the one before ended, an event after the audio its position falls in or
 * before an earlier event's, anything after the text's end, no end or more
 * than one.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "talivo/talivo.h"

typedef struct {
  unsigned long long samples;
  double seconds; /* of audio, at each block's own rate */
  unsigned long events;
  unsigned long ends;
  unsigned long long last_position;
  int last_kind;
  int out_of_order;
  char why[200];
} tally;

static void on_event(const talivo_event *e, void *user) {
  tally *t = (tally *)user;
  ++t->events;
  if (t->out_of_order) return;
  if (t->ends > 0) {
    t->out_of_order = 1;
    snprintf(t->why, sizeof t->why, "an event of kind %d after the text's end", (int)e->kind);
  } else if (e->kind == TALIVO_EVENT_AUDIO ? e->position != t->samples : e->position < t->samples) {
    /* A block starts where the one before ended; an event comes before
     * the block its position falls in. */
    t->out_of_order = 1;
    snprintf(t->why, sizeof t->why, "an event of kind %d at %llu with %llu samples delivered", (int)e->kind,
             (unsigned long long)e->position, t->samples);
  } else if (e->kind != TALIVO_EVENT_AUDIO && e->position < t->last_position &&
             !(e->kind == TALIVO_EVENT_TEXT_END && e->stopped)) {
    /* (A stop cuts the audio that events already told were coming: the
     * end of a stopped text is where its audio stopped.) */
    t->out_of_order = 1;
    snprintf(t->why, sizeof t->why, "an event of kind %d at %llu after one of kind %d at %llu", (int)e->kind,
             (unsigned long long)e->position, t->last_kind, t->last_position);
  }
  if (e->kind == TALIVO_EVENT_AUDIO) {
    t->samples += e->sample_count;
    if (e->sample_rate > 0) t->seconds += (double)e->sample_count / e->sample_rate;
  } else {
    t->last_position = e->position;
    t->last_kind = (int)e->kind;
  }
  if (e->kind == TALIVO_EVENT_TEXT_END) ++t->ends;
}

static int fail(const char *call) {
  fprintf(stderr, "talivo_speak_lib: %s: %s\n", call, talivo_error_message());
  return 1;
}

static void sleep_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

/* The whole of a file, or NULL. */
static char *read_file(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  if (!f) return NULL;
  size_t cap = 4096, n;
  char *text = malloc(cap);
  *size = 0;
  while (text && (n = fread(text + *size, 1, cap - *size, f)) > 0) {
    *size += n;
    if (*size == cap) {
      char *more = realloc(text, cap *= 2);
      if (!more) free(text);
      text = more;
    }
  }
  fclose(f);
  return text;
}

/* One text spoken and checked: 0; 1 after a message; 2 when its events came
 * out of order (told on its line). */
static int speak_one(talivo_engine *e, tally *t, const char *kind_name, const char *action, const char *path) {
  const talivo_text_kind kind = strcmp(kind_name, "ssml") == 0       ? TALIVO_TEXT_SSML
                                : strcmp(kind_name, "commands") == 0 ? TALIVO_TEXT_COMMANDS
                                                                     : TALIVO_TEXT_PLAIN;
  size_t size;
  char *text = read_file(path, &size);
  if (!text) {
    fprintf(stderr, "talivo_speak_lib: cannot read %s\n", path);
    return 1;
  }
  memset(t, 0, sizeof *t);
  const talivo_status s = talivo_speak(e, text, size, kind, NULL);
  free(text);
  if (s == TALIVO_E_TEXT) {
    /* Text the library refuses (bytes that are not UTF-8, SSML that is not
     * well formed) is an answer, not a fault: nothing is spoken. */
    printf("%s refused: %s\n", path, talivo_error_message());
    return 0;
  }
  if (s != TALIVO_OK) return fail("talivo_speak");
  if (strcmp(action, "none") != 0) {
    for (int i = 0; i < 300 && t->samples == 0 && t->ends == 0; ++i) sleep_ms(10);
    if (strcmp(action, "stop") == 0) {
      if (talivo_stop(e) != TALIVO_OK) return fail("talivo_stop");
    } else {
      if (talivo_pause(e) != TALIVO_OK) return fail("talivo_pause");
      sleep_ms(300);
      if (talivo_resume(e) != TALIVO_OK) return fail("talivo_resume");
    }
  }
  if (talivo_wait(e, 300000) != TALIVO_OK) return fail("talivo_wait");
  /* Events out of order are told on the line of the text, and the next
   * texts still spoken: the status says it at the end. */
  if (t->out_of_order) {
    printf("%s order: %s\n", path, t->why);
    return 2;
  }
  if (t->ends != 1) {
    printf("%s order: %lu ends of the text, expected 1\n", path, t->ends);
    return 2;
  }
  printf("%s samples %llu seconds %.3f events %lu\n", path, t->samples, t->seconds, t->events);
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: talivo_speak_lib inproc|server < LINES (KIND ACTION FILE)\n");
    return 2;
  }
  tally t;
  memset(&t, 0, sizeof t);
  talivo_options o;
  talivo_options_init(&o);
  o.mode = strcmp(argv[1], "server") == 0 ? TALIVO_SERVER : TALIVO_IN_PROCESS;
  o.callback = on_event;
  o.user_data = &t;
  talivo_engine *e = NULL;
  if (talivo_open(&o, &e) != TALIVO_OK) return fail("talivo_open");
  printf("ready\n");
  fflush(stdout);
  char line[4096], kind[32], action[32], path[4000];
  int status = 0, disordered = 0;
  while (status == 0 && fgets(line, sizeof line, stdin)) {
    if (sscanf(line, "%31s %31s %3999s", kind, action, path) != 3) {
      fprintf(stderr, "talivo_speak_lib: a line that is not KIND ACTION FILE: %s", line);
      status = 1;
      break;
    }
    const int r = speak_one(e, &t, kind, action, path);
    if (r == 2) disordered = 1;
    else status = r;
    fflush(stdout);
  }
  if (talivo_close(e) != TALIVO_OK && status == 0) status = fail("talivo_close");
  return status != 0 ? status : disordered;
}
