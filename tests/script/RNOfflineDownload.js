// RNOfflineDownload: titles served on loopback download with their status, progress and licence
// events, answer licence requests through setLicense, play offline afterwards, and end in their error
// status when the server fails them.
const { RNOfflineDownload: downloads, RNVideo, ScriptTest } = NativeModules;

const CLEAR = 'hls/clear/master.m3u8';
const PROTECTED = 'hls/protected/master.m3u8';
const BYTERANGE = 'hls/byterange/master.m3u8';
const PROTECTED_KEY = 'keys.veltaro.test/protected-title';
const PACKAGES = 'Library/AssetDownloads';
const certificate = ScriptTest.applicationCertificate;
const downloadTimeout = { timeout: 20000 };

// What the script does with a licence request: posts the key request data to the licence server
// and hands its answer back.
const answerLicenseRequest = async ({ requestId, serverPlaybackContext, licenseUri }) => {
  const response = await fetch(licenseUri, { method: 'POST', body: serverPlaybackContext });
  if (!response.ok) throw new Error(`the licence server answered ${response.status}`);
  downloads.setLicense(requestId, await response.text());
};

// The module's three events while a test runs; licence requests are answered unless told otherwise.
const listen = ({ answerLicenses = true } = {}) => {
  const emitter = new NativeEventEmitter(downloads);
  const events = {
    statuses: recordEvents(emitter, downloads.EVENT_STATUS_CHANGE),
    licenseRequests: recordEvents(emitter, downloads.EVENT_LICENSE_REQUEST),
    progress: recordEvents(emitter, downloads.EVENT_DOWNLOAD_PROGRESS),
    answering: answerLicenses,
    answers: [],
  };
  const answering = emitter.addListener(downloads.EVENT_LICENSE_REQUEST, (request) => {
    if (events.answering) events.answers.push(answerLicenseRequest(request));
  });
  events.statusWords = (uri) => events.statuses.filter((e) => e.manifestUri === uri).map((e) => e.newStatus);
  events.waitForStatus = (uri, status, timeout = 15000) =>
    waitFor(() => events.statusWords(uri).includes(status), { timeout, what: `${uri} to be ${status}` })
      .then(() => events.statuses.filter((e) => e.manifestUri === uri && e.newStatus === status).at(-1));
  events.stop = async () => {
    await Promise.all(events.answers);
    for (const recording of [events.statuses, events.licenseRequests, events.progress]) recording.stop();
    answering.remove();
  };
  return events;
};

const countLogLines = (text) => ScriptTest.systemLog().filter((line) => line.includes(text)).length;

// Plays a title with the script's player until it plays; answers the licence requests it heard.
const play = async (uri, licenseUri = null) => {
  const emitter = new NativeEventEmitter(RNVideo);
  const states = recordEvents(emitter, RNVideo.EVENT_PLAYBACK_STATE_CHANGED);
  const licenseRequests = recordEvents(emitter, RNVideo.EVENT_LICENSE_REQUEST);
  const errors = recordEvents(emitter, RNVideo.EVENT_PLAYBACK_ERROR);
  try {
    RNVideo.playerInitialize();
    const tag = UIManager.createView('View', {});
    UIManager.setFrame(tag, { x: 0, y: 0, width: 320, height: 180 });
    RNVideo.bindView(tag);
    RNVideo.load(uri, licenseUri, licenseUri && certificate, 0);
    await waitFor(() => states.some(({ state }) => state === 'PLAYING') || errors.length > 0, {
      timeout: 5000,
      what: `${uri} to play`,
    });
    expect(errors.slice()).toEqual([]);
    return { licenseRequests: licenseRequests.length };
  } finally {
    RNVideo.dispose();
    await ScriptTest.flushModule('RNVideo');
    for (const recording of [states, licenseRequests, errors]) recording.stop();
  }
};

describe('RNOfflineDownload', () => {
  it('names its events and answers the quality and the free space', async () => {
    expect(downloads.EVENT_STATUS_CHANGE).toBe('RNOfflineDownload.statusChange');
    expect(downloads.EVENT_LICENSE_REQUEST).toBe('RNOfflineDownload.licenseRequest');
    expect(downloads.EVENT_DOWNLOAD_PROGRESS).toBe('RNOfflineDownload.downloadProgress');
    expect(await downloads.getMaxDownloadQuality()).toBe('HIGHEST');
    const megabytes = await downloads.getAvailableStorageSizeMB();
    expect(typeof megabytes).toBe('number');
    expect(megabytes).toBeGreaterThan(0);
    expect(await downloads.appStartup()).toBe(true);
  });

  it('downloads a clear and a protected title that then play with the server gone', async () => {
    const events = listen();
    const server = await ScriptTest.startServer({});
    const clear = server + CLEAR;
    const protectedTitle = server + PROTECTED;
    const logLinesBefore = ScriptTest.systemLog().length;
    try {
      expect(await downloads.download(clear, null, null, 'Clear')).toBe(true);
      expect(await downloads.download(protectedTitle, ScriptTest.licenseURL, certificate, 'Protected')).toBe(true);
      await events.waitForStatus(clear, 'DOWNLOADED');
      await events.waitForStatus(protectedTitle, 'DOWNLOADED');
    } finally {
      await events.stop();
    }

    for (const uri of [clear, protectedTitle]) {
      expect(events.statusWords(uri)).toEqual(['QUEUED', 'DOWNLOADING', 'DOWNLOADED']);
      const reports = events.progress.filter((report) => report.manifestUri === uri);
      expect(reports.length).toBeGreaterThan(0);
      for (const { progress } of reports) expect(progress >= 0 && progress <= 1).toBe(true);
      expect(reports.at(-1).progress).toBe(1);
    }
    expect(events.statuses.find((e) => e.manifestUri === clear)).toEqual({
      manifestUri: clear, newStatus: 'QUEUED', oldStatus: null, error: null,
    });
    // One key, named by both renditions, asked for once.
    expect(events.licenseRequests).toHaveLength(1);
    const [request] = events.licenseRequests;
    expect(request).toEqual({
      requestId: PROTECTED_KEY, serverPlaybackContext: request.serverPlaybackContext, inventoryId: PROTECTED_KEY,
      licenseUri: ScriptTest.licenseURL,
    });
    expect(await downloads.getStatus(clear)).toBe('DOWNLOADED');
    const stored = await downloads.getStored();
    expect(stored).toContain(clear);
    expect(stored).toContain(protectedTitle);

    await ScriptTest.stopServer(server);
    expect(await downloads.canPlayOffline(clear)).toBe(true);
    expect(await downloads.canPlayOffline(protectedTitle)).toBe(true);
    expect(await play(clear)).toEqual({ licenseRequests: 0 });
    // The key stored with the download opens it: nothing is asked of the licence server.
    expect(await play(protectedTitle, ScriptTest.licenseURL)).toEqual({ licenseRequests: 0 });

    const logged = ScriptTest.systemLog().slice(logLinesBefore).join('\n');
    expect(logged).not.toContain('secret-token');
    expect(logged).not.toContain(request.serverPlaybackContext.slice(0, 24));
  }, downloadTimeout);

  it('pauses and resumes a title without fetching a file twice', async () => {
    ScriptTest.setDownloadLimits(1, null);
    const events = listen();
    const server = await ScriptTest.startServer({ delay: { '/hls/clear/video_high_1.ts': 1000 } });
    const uri = server + CLEAR;
    try {
      await downloads.download(uri, null, null, 'Paused');
      await waitFor(() => ScriptTest.requestedPaths(server).includes('/hls/clear/video_high_1.ts'), {
        what: 'the delayed segment to be asked for',
      });
      await events.waitForStatus(uri, 'DOWNLOADING');  // the first segment's progress is in before the pause
      expect(await downloads.pause(uri)).toBe(true);
      expect(await downloads.getStatus(uri)).toBe('DOWNLOAD_PAUSED');
      expect(await downloads.resume(uri)).toBe(true);
      await events.waitForStatus(uri, 'DOWNLOADED');
    } finally {
      ScriptTest.setDownloadLimits(6, null);
      await events.stop();
    }
    expect(events.statusWords(uri)).toEqual(['QUEUED', 'DOWNLOADING', 'DOWNLOAD_PAUSED', 'QUEUED', 'DOWNLOADING', 'DOWNLOADED']);
    const files = ScriptTest.requestedPaths(server).filter((path) => !path.endsWith('.m3u8'));
    expect(files.length).toBeGreaterThan(0);
    expect(files).toEqual([...new Set(files)]);

    // A title with no download has nothing to pause or resume, and no record is made for it.
    const unknown = `${server}hls/short/master.m3u8`;
    expect(await downloads.pause(unknown)).toBe(false);
    expect(await downloads.resume(unknown)).toBe(false);
    expect(await downloads.getStatus(unknown)).toBeNull();
  }, downloadTimeout);

  it('shows a paused title that is downloaded again as downloading', async () => {
    ScriptTest.setDownloadLimits(1, null);
    const events = listen();
    const server = await ScriptTest.startServer({ delay: { '/hls/clear/video_high_1.ts': 1000 } });
    const uri = server + CLEAR;
    try {
      await downloads.download(uri, null, null, 'Again');
      await events.waitForStatus(uri, 'DOWNLOADING');
      expect(await downloads.pause(uri)).toBe(true);
      expect(await downloads.download(uri, null, null, 'Again')).toBe(true);
      await events.waitForStatus(uri, 'DOWNLOADED');
    } finally {
      ScriptTest.setDownloadLimits(6, null);
      await events.stop();
    }
    expect(events.statusWords(uri)).toEqual(['QUEUED', 'DOWNLOADING', 'DOWNLOAD_PAUSED', 'DOWNLOADING', 'DOWNLOADED']);
  }, downloadTimeout);

  it('finds the key of a protected title whose master playlist ends its lines in CR LF', async () => {
    const master = await (await fetch(ScriptTest.baseURL + PROTECTED)).text();
    await ScriptTest.serve('GET', '/hls/protected/crlf.m3u8', 200, master.replace(/\n/g, '\r\n'));
    const uri = `${ScriptTest.baseURL}hls/protected/crlf.m3u8`;
    const fallback = 'Unable to find inventoryId registering key recipient instead';
    ScriptTest.forgetRepeatedLogLines();
    const fallbacksBefore = countLogLines(fallback);
    const events = listen();
    try {
      expect(await downloads.download(uri, ScriptTest.licenseURL, certificate, 'Lines')).toBe(true);
      await events.waitForStatus(uri, 'DOWNLOADED');
    } finally {
      await events.stop();
    }
    expect(countLogLines(fallback) - fallbacksBefore).toBe(0);
    expect(events.licenseRequests.map(({ inventoryId }) => inventoryId)).toEqual([PROTECTED_KEY]);
  }, downloadTimeout);

  it('fails a title whose playlist from the network names a local file, and copies nothing of it', async () => {
    const secret = 'kept on the device only';
    const secretURL = ScriptTest.writeHomeFile('private/secret.ts', secret);
    const master = (variant) => ['#EXTM3U', '#EXT-X-STREAM-INF:BANDWIDTH=1', variant, ''].join('\n');
    const media = (...lines) => ['#EXTM3U', '#EXT-X-TARGETDURATION:2', ...lines, '#EXT-X-ENDLIST', ''].join('\n');
    const segment = ['#EXTINF:2,', '/hls/clear/video_high_0.ts'];
    const cases = [
      ['segment', master('media.m3u8'), media('#EXTINF:2,', secretURL)],
      ['variant', master(secretURL), media(...segment)],
      ['map', master('media.m3u8'), media(`#EXT-X-MAP:URI="${secretURL}"`, ...segment)],
      ['key', master('media.m3u8'), media(`#EXT-X-KEY:METHOD=AES-128,URI="${secretURL}"`, ...segment)],
    ];
    for (const [name, masterText, mediaText] of cases) {
      await ScriptTest.serve('GET', `/hostile/${name}/master.m3u8`, 200, masterText);
      await ScriptTest.serve('GET', `/hostile/${name}/media.m3u8`, 200, mediaText);
      const uri = `${ScriptTest.baseURL}hostile/${name}/master.m3u8`;
      const events = listen();
      try {
        expect(await downloads.download(uri, null, null, name)).toBe(true);
        const failed = await events.waitForStatus(uri, 'ERROR_DOWNLOADING');
        expect([name, failed.error.message.includes(`names the local file ${secretURL}`)]).toEqual([name, true]);
      } finally {
        await events.stop();
      }
      expect([name, events.statusWords(uri).includes('DOWNLOADED')]).toEqual([name, false]);
      expect(await downloads.canPlayOffline(uri)).toBe(false);
    }
    expect(ScriptTest.homeFilesContaining(secret)).toEqual(['private/secret.ts']);
  }, { timeout: 40000 });

  it('removes a downloaded title and an unfinished one', async () => {
    ScriptTest.setDownloadLimits(1, null);
    const events = listen();
    const server = await ScriptTest.startServer({ delay: { '/hls/clear/video_high_1.ts': 1000 } });
    const done = server + BYTERANGE;
    const unfinished = server + CLEAR;
    try {
      await downloads.download(done, null, null, 'Done');
      await events.waitForStatus(done, 'DOWNLOADED');
      await downloads.download(unfinished, null, null, 'Unfinished');
      await waitFor(() => ScriptTest.requestedPaths(server).includes('/hls/clear/video_high_1.ts'));
      expect(await downloads.pause(unfinished)).toBe(true);

      for (const [uri, lastStatus] of [[done, 'DOWNLOADED'], [unfinished, 'DOWNLOAD_PAUSED']]) {
        expect(await downloads.remove(uri)).toBe(true);
        expect(events.statuses.at(-1)).toEqual({ manifestUri: uri, newStatus: 'DELETING', oldStatus: lastStatus, error: null });
        expect(await downloads.getStatus(uri)).toBeNull();
        expect(await downloads.canPlayOffline(uri)).toBe(false);
        expect(await downloads.getStored()).not.toContain(uri);
        expect(await downloads.remove(uri)).toBe(false);
      }
    } finally {
      ScriptTest.setDownloadLimits(6, null);
      await events.stop();
    }
  }, downloadTimeout);

  it('renews a key that then opens the title, and gives a renewal up after five re-sends', async () => {
    const events = listen();
    const server = await ScriptTest.startServer({});
    const uri = server + PROTECTED;
    try {
      await downloads.download(uri, ScriptTest.licenseURL, certificate, 'Renewed');
      await events.waitForStatus(uri, 'DOWNLOADED');
      expect(await downloads.renew(uri, ScriptTest.licenseURL, certificate)).toBe(true);
      await events.licenseRequests.next(2);
      await Promise.all(events.answers);
      await ScriptTest.stopServer(server);
      expect(await play(uri, ScriptTest.licenseURL)).toEqual({ licenseRequests: 0 });

      events.answering = false;
      expect(await downloads.renew(uri, ScriptTest.licenseURL, certificate)).toBe(true);
      await events.licenseRequests.next(3);
      const renewal = events.licenseRequests[2];
      expect(renewal.inventoryId).toBe(PROTECTED_KEY);
      for (let resend = 1; resend <= 5; resend++) {
        downloads.notifyFailureToRenewLicense(renewal.requestId, 'the licence server is down');
        await events.licenseRequests.next(3 + resend);
        expect(events.licenseRequests.at(-1)).toEqual(renewal);
      }
      downloads.notifyFailureToRenewLicense(renewal.requestId, 'the licence server is down');
      const failed = await events.waitForStatus(uri, 'ERROR_DOWNLOADING_LICENSE');
      expect(failed.oldStatus).toBe('DOWNLOADED');
      expect(failed.error.domain).toBe('LicenseRenewal');
      // Given up for good: it is not sent again.
      downloads.notifyFailureToRenewLicense(renewal.requestId, 'the licence server is down');
      await ScriptTest.flushModule('RNOfflineDownload');
      expect(events.licenseRequests).toHaveLength(8);
    } finally {
      await events.stop();
    }
  }, downloadTimeout);

  it('ends a title that the server fails in its error status after five restarts', async () => {
    const cases = [
      ['a segment fails', { fail: { '/hls/clear/video_high_1.ts': 500 } }, CLEAR],
      ['a segment is cut short', { truncate: ['/hls/clear/video_high_1.ts'] }, CLEAR],
      ['a sub-range is cut short', { truncate: ['/hls/byterange/audio.mp4'] }, BYTERANGE],
      ['a media playlist is missing', { fail: { '/hls/clear/video_high.m3u8': 404 } }, CLEAR],
      ['the master playlist is missing', { fail: { '/hls/clear/master.m3u8': 404 } }, CLEAR],
    ];
    for (const [name, rules, title] of cases) {
      const events = listen();
      const server = await ScriptTest.startServer(rules);
      const uri = server + title;
      ScriptTest.forgetRepeatedLogLines();  // each case's restarts are logged in full
      const restartsBefore = countLogLines('Retry download for network related error');
      try {
        expect(await downloads.download(uri, null, null, name)).toBe(true);
        const failed = await events.waitForStatus(uri, 'ERROR_NETWORK_FAILURE');
        expect([name, failed.error.domain]).toEqual([name, 'NSURLErrorDomain']);
        expect([name, countLogLines('Retry download for network related error') - restartsBefore]).toEqual([name, 5]);
        expect([name, await downloads.getStatus(uri)]).toEqual([name, 'ERROR_NETWORK_FAILURE']);
        expect(await downloads.canPlayOffline(uri)).toBe(false);
        // The restarts continued in the title's one package, which went with the failure.
        const folder = `${PACKAGES}/${name.replace(/[^A-Za-z0-9_-]/g, '')}_`;
        await waitFor(() => !ScriptTest.homeFiles(PACKAGES).some((path) => path.startsWith(folder)), {
          what: `${name}: no package left`,
        });
      } finally {
        await events.stop();
        await ScriptTest.stopServer(server);
      }
    }
  }, { timeout: 40000 });

  it('ends a title whose server goes away mid-download in a network failure', async () => {
    ScriptTest.setDownloadLimits(1, null);
    const events = listen();
    const server = await ScriptTest.startServer({ delay: { '/hls/clear/video_high_1.ts': 5000 } });
    const uri = server + CLEAR;
    try {
      await downloads.download(uri, null, null, 'Gone');
      await waitFor(() => ScriptTest.requestedPaths(server).includes('/hls/clear/video_high_1.ts'));
      await ScriptTest.stopServer(server);
      const failed = await events.waitForStatus(uri, 'ERROR_NETWORK_FAILURE');
      expect(failed.error.domain).toBe('NSURLErrorDomain');
    } finally {
      ScriptTest.setDownloadLimits(6, null);
      await events.stop();
    }
  }, downloadTimeout);

  it('fails a title that runs out of space and keeps what was complete', async () => {
    const events = listen();
    const server = await ScriptTest.startServer({});
    const first = server + BYTERANGE;
    const second = server + CLEAR;
    try {
      await downloads.download(first, null, null, 'First');
      await events.waitForStatus(first, 'DOWNLOADED');
      ScriptTest.setDownloadLimits(6, 300);
      await downloads.download(second, null, null, 'Second');
      const failed = await events.waitForStatus(second, 'ERROR_INSUFFICIENT_STORAGE_SPACE');
      expect(failed.error.code).toBe(28);  // ENOSPC
    } finally {
      ScriptTest.setDownloadLimits(6, null);
      await events.stop();
    }
    expect(await downloads.canPlayOffline(first)).toBe(true);
    expect(await downloads.getStatus(first)).toBe('DOWNLOADED');
  }, downloadTimeout);

  it('aborts at start-up a title left unfinished', async () => {
    ScriptTest.setDownloadLimits(1, null);
    const events = listen();
    const server = await ScriptTest.startServer({ delay: { '/hls/clear/video_high_1.ts': 1000 } });
    const uri = server + CLEAR;
    try {
      await downloads.download(uri, null, null, 'Left');
      await waitFor(() => ScriptTest.requestedPaths(server).includes('/hls/clear/video_high_1.ts'));
      // A package a killed run of this home made carries the home's marker; an earlier version's has none.
      const orphan = `${PACKAGES}/Orphan_0F8FAD5B-D9CB-469F-A165-70867728950E.movpkg`;
      const earlier = `${PACKAGES}/Earlier_1E8FAD5B-D9CB-469F-A165-70867728950E.movpkg/media0/0.ts`;
      ScriptTest.writeHomeFile(`${orphan}/media0/0.ts`, 'left by a killed run');
      ScriptTest.writeHomeFile(`${orphan}/Owner`, ScriptTest.readHomeFile('Library/AssetDownloadsOwner'));
      ScriptTest.writeHomeFile(earlier, 'left by an earlier version');
      expect(await downloads.appStartup()).toBe(true);
      const aborted = await events.waitForStatus(uri, 'ABORTED');
      expect(aborted.error).toBeNull();
      expect(await downloads.canPlayOffline(uri)).toBe(false);
      await waitFor(() => !ScriptTest.homeFiles(PACKAGES).some((path) => path.startsWith(orphan)), {
        what: 'the unrecorded package to go',
      });
      expect(ScriptTest.homeFiles(PACKAGES)).toContain(earlier);
    } finally {
      ScriptTest.setDownloadLimits(6, null);
      await events.stop();
    }
  }, downloadTimeout);

  it('rejects addresses that are not URLs before anything starts', async () => {
    const valid = `${ScriptTest.baseURL}${CLEAR}`;
    const cases = [
      [() => downloads.canPlayOffline('not a url'), 'ERROR_INVALID_MAINFEST', 'Invalid manifest url'],
      [() => downloads.download('not a url', null, null, 't'), 'ERROR_DOWNLOADING', 'Invalid manifest url, cancelling'],
      [() => downloads.download(valid, 'not a url', null, 't'), 'ERROR_DOWNLOADING', 'Invalid license url'],
      [() => downloads.renew('not a url', ScriptTest.licenseURL, certificate), 'ERROR_DOWNLOADING', 'Invalid manifest url'],
      [() => downloads.renew(valid, 'not a url', certificate), 'ERROR_DOWNLOADING', 'Invalid license url'],
      [() => downloads.renew(valid, ScriptTest.licenseURL, certificate), 'ERROR_DOWNLOADING', 'Could not find inventory id'],
    ];
    for (const [call, code, message] of cases) {
      const error = await expect(call()).rejects.toThrow(message);
      expect(error.code).toBe(code);
    }
    expect(await downloads.getStatus(valid)).toBeNull();
  });

  it('refuses wrong-typed, missing and extra arguments', async () => {
    const uri = `${ScriptTest.baseURL}${CLEAR}`;
    const rejected = [
      [() => downloads.appStartup(1), 'takes 0 arguments, not 1'],
      [() => downloads.canPlayOffline(), 'argument 1 must be a string, not null'],
      [() => downloads.canPlayOffline(42), 'RNOfflineDownload.canPlayOffline: argument 1 must be a string, not a number'],
      [() => downloads.download(uri, null, null), 'argument 4 must be a string, not null'],
      [() => downloads.download(uri, 5, null, 't'), 'argument 2 must be a string, not a number'],
      [() => downloads.download(uri, null, {}, 't'), 'argument 3 must be a string, not an object'],
      [() => downloads.download(uri, null, null, null), 'argument 4 must be a string, not null'],
      [() => downloads.download(uri, null, null, 't', 'extra'), 'takes 4 arguments, not 5'],
      [() => downloads.getAvailableStorageSizeMB(true), 'takes 0 arguments, not 1'],
      [() => downloads.getMaxDownloadQuality('x'), 'takes 0 arguments, not 1'],
      [() => downloads.getStatus(null), 'argument 1 must be a string, not null'],
      [() => downloads.getStored(() => {}), 'takes 0 arguments, not 1'],
      [() => downloads.pause(true), 'argument 1 must be a string, not a boolean'],
      [() => downloads.resume([]), 'argument 1 must be a string, not an array'],
      [() => downloads.remove(uri, uri), 'takes 1 arguments, not 2'],
      [() => downloads.renew(uri, null, certificate), 'argument 2 must be a string, not null'],
      [() => downloads.renew(uri, ScriptTest.licenseURL), 'argument 3 must be a string, not null'],
    ];
    for (const [call, message] of rejected) {
      const error = await expect(call()).rejects.toThrow(message);
      expect(error).toBeInstanceOf(TypeError);
    }
    const thrown = [
      [() => downloads.setLicense('id', 3), 'argument 2 must be a string, not a number'],
      [() => downloads.setLicense('id'), 'argument 2 must be a string, not null'],
      [() => downloads.notifyFailureToRenewLicense('id'), 'argument 2 must be a string, not null'],
      [() => downloads.notifyFailureToRenewLicense(1, 'error'), 'argument 1 must be a string, not a number'],
      [() => downloads.notifyFailureToRenewLicense('id', 'error', 'extra'), 'takes 2 arguments, not 3'],
    ];
    for (const [call, message] of thrown) expect(call).toThrow(message);
    expect(() => downloads.setLicense({}, 'licence')).toThrow(TypeError);
  });
});
