/* Replays a list of GET requests through WinHTTP on one session and
 * connection handle, reading each body in large blocks, and prints the time
 * spent in each WinHTTP call per page. What it costs under wine is what
 * wine's WinHTTP costs by itself for the same pages: the floor of any
 * program that lists them through WinHTTP. Built with mingw-w64 by
 * bench/windows_pages.sh.
 *
 *   winhttp_pages.exe URL_FILE HEADER_FILE [--async] [--query-available]
 *
 * URL_FILE: one http:// URL a line. HEADER_FILE: "Name: value" lines sent
 * with every request. --async: asynchronous mode, each step awaited, as the
 * plug-in's transport runs; --query-available: ask WinHTTP how much is
 * available before every read, instead of reading 64 KiB blocks. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winhttp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
  kOpenRequest,
  kAddHeaders,
  kSend,
  kReceive,
  kQueryHeaders,
  kQueryAvailable,
  kRead,
  kClose,
  kCalls
};
static const char* const kNames[kCalls] = {
    "WinHttpOpenRequest", "WinHttpAddRequestHeaders", "WinHttpSendRequest",
    "WinHttpReceiveResponse", "WinHttpQueryHeaders", "WinHttpQueryDataAvailable",
    "WinHttpReadData", "WinHttpCloseHandle (request)"};
static double total_ms[kCalls];
static long calls[kCalls];
static LARGE_INTEGER frequency;

static double NowMs(void) {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return (double)t.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

static void Count(int call, double since) {
  total_ms[call] += NowMs() - since;
  calls[call]++;
}

/* Asynchronous mode: the completion of the step begun last. */
static int async_mode;
static HANDLE step_done;
static volatile DWORD step_status, step_value, step_error;

static void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                              DWORD length) {
  (void)handle;
  (void)context;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: step_value = *(DWORD*)info; break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: step_value = length; break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      step_error = ((WINHTTP_ASYNC_RESULT*)info)->dwError;
      break;
    default: return;
  }
  step_status = status;
  SetEvent(step_done);
}

/* Whether the step begun with `started` has ended well. */
static int Finished(BOOL started) {
  if (!started) return 0;
  if (!async_mode) return 1;
  WaitForSingleObject(step_done, INFINITE);
  return step_status != WINHTTP_CALLBACK_STATUS_REQUEST_ERROR;
}

static char* ReadFileText(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  size_t size = 0, used = 0;
  char* text = NULL;
  for (;;) {
    if (used + 4096 + 1 > size) {
      size = (used + 4096 + 1) * 2;
      char* grown = realloc(text, size);
      if (grown == NULL) break;
      text = grown;
    }
    const size_t n = fread(text + used, 1, 4096, f);
    used += n;
    if (n == 0) break;
  }
  fclose(f);
  if (text != NULL) text[used] = '\0';
  return text;
}

/* The header lines with CRLF line ends, widened byte for byte. */
static wchar_t* HeaderBlock(const char* text) {
  const size_t n = strlen(text);
  wchar_t* out = malloc((2 * n + 1) * sizeof *out);
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n') out[used++] = L'\r';
    out[used++] = (unsigned char)text[i];
  }
  out[used] = L'\0';
  return out;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s URL_FILE HEADER_FILE [--async] [--query-available]\n", argv[0]);
    return 2;
  }
  int query_available = 0;
  for (int i = 3; i < argc; ++i) {
    if (strcmp(argv[i], "--async") == 0) async_mode = 1;
    if (strcmp(argv[i], "--query-available") == 0) query_available = 1;
  }
  QueryPerformanceFrequency(&frequency);
  step_done = CreateEventW(NULL, FALSE, FALSE, NULL);
  char* urls = ReadFileText(argv[1]);
  char* header_text = ReadFileText(argv[2]);
  if (urls == NULL || header_text == NULL) {
    fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  wchar_t* headers = HeaderBlock(header_text);
  enum { kBlock = 64 * 1024 };
  char* buffer = malloc(kBlock);

  HINTERNET session = NULL, connection = NULL;
  long pages = 0;
  unsigned long long bytes = 0;
  const double start = NowMs();
  for (char* line = strtok(urls, "\r\n"); line != NULL; line = strtok(NULL, "\r\n")) {
    wchar_t url[8192], host[256];
    if (MultiByteToWideChar(CP_UTF8, 0, line, -1, url, 8192) == 0) return 1;
    URL_COMPONENTS parts;
    memset(&parts, 0, sizeof parts);
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    if (!WinHttpCrackUrl(url, 0, 0, &parts)) {
      fprintf(stderr, "not a URL: %s\n", line);
      return 1;
    }
    /* Path and query exactly as they stand in the URL. */
    const wchar_t* object = wcschr(wcsstr(url, L"://") + 3, L'/');
    if (object == NULL) object = L"/";
    if (session == NULL) {
      session = WinHttpOpen(NULL, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, async_mode ? WINHTTP_FLAG_ASYNC : 0);
      if (async_mode) {
        WinHttpSetStatusCallback(session, OnStatus, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
      }
      connection = WinHttpConnect(session, host, parts.nPort, 0);
      if (connection == NULL) return 1;
    }
    double t = NowMs();
    HINTERNET request =
        WinHttpOpenRequest(connection, L"GET", object, L"HTTP/1.1", WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES,
                           WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY);
    Count(kOpenRequest, t);
    if (request == NULL) return 1;
    t = NowMs();
    WinHttpAddRequestHeaders(request, headers, (DWORD)-1L, WINHTTP_ADDREQ_FLAG_ADD);
    Count(kAddHeaders, t);
    t = NowMs();
    int ok = Finished(WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                         WINHTTP_NO_REQUEST_DATA, 0, 0, 0));
    Count(kSend, t);
    if (ok) {
      t = NowMs();
      ok = Finished(WinHttpReceiveResponse(request, NULL));
      Count(kReceive, t);
    }
    DWORD status = 0;
    if (ok) {
      t = NowMs();
      DWORD size = sizeof status;
      WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
      Count(kQueryHeaders, t);
    }
    if (!ok || status != 200) {
      fprintf(stderr, "%s: status %lu, error %lu\n", line, status,
              async_mode ? step_error : GetLastError());
      return 1;
    }
    for (;;) {
      DWORD want = kBlock;
      if (query_available) {
        DWORD available = 0;
        t = NowMs();
        ok = Finished(WinHttpQueryDataAvailable(request, async_mode ? NULL : &available));
        Count(kQueryAvailable, t);
        if (!ok) return 1;
        if (async_mode) available = step_value;
        if (available == 0) break;
        if (available < want) want = available;
      }
      DWORD got = 0;
      t = NowMs();
      ok = Finished(WinHttpReadData(request, buffer, want, async_mode ? NULL : &got));
      Count(kRead, t);
      if (!ok) return 1;
      if (async_mode) got = step_value;
      if (got == 0) break;
      bytes += got;
    }
    t = NowMs();
    WinHttpCloseHandle(request);
    Count(kClose, t);
    ++pages;
  }
  const double elapsed = NowMs() - start;
  printf("%ld pages, %llu bytes: %.2f ms, %.3f ms a page\n", pages, bytes, elapsed,
         pages > 0 ? elapsed / pages : 0.0);
  for (int call = 0; call < kCalls; ++call) {
    if (calls[call] == 0) continue;
    printf("  %-30s %6ld calls %9.2f ms  %.3f ms a page\n", kNames[call], calls[call],
           total_ms[call], pages > 0 ? total_ms[call] / pages : 0.0);
  }
  return 0;
}
