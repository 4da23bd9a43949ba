// RNSharePlay: group watching in a simulated FaceTime call. The process's session listener starts once,
// so the tests run in order: start a group watch, join one another participant starts, leave, the
// call ends, then the refusals.
const { RNSharePlay, ScriptTest } = NativeModules;
const sharePlay = new NativeEventEmitter(RNSharePlay);
const calls = recordEvents(sharePlay, RNSharePlay.HAS_ACTIVE_FACE_TIME_CALL_CHANGE);
const sessions = recordEvents(sharePlay, RNSharePlay.SESSION_STATUS_CHANGE);
const joins = [];
const titleURL = (name) => `${ScriptTest.baseURL}hls/${name}/master.m3u8`;

// The last body of events, once it is the expected one.
const lastIs = (events, expected) =>
  waitFor(() => JSON.stringify(events.at(-1)) === JSON.stringify(expected), {
    what: `${JSON.stringify(expected)} after ${JSON.stringify(events)}`,
  });

describe('RNSharePlay', () => {
  it('hears the call that began before it listened, starts a group watch and follows the group', async () => {
    ScriptTest.setFaceTimeCallActive(true);
    await ScriptTest.flushModule('ScriptTest');
    RNSharePlay.registerJoinSessionCallback((url, editLanguage) => joins.push([url, editLanguage]));
    RNSharePlay.setSessionIdentifier('watch-party-1');
    expect(await RNSharePlay.startSessionListener()).toBe('start_session_listener_success');
    await lastIs(calls, { hasActiveFaceTimeCall: true });

    const created = RNSharePlay.createSession(titleURL('clear'), 'en', null, 'Episode 1', 'The Crossing');
    expect(await created).toBe('create_session_success');
    await lastIs(sessions, { sessionStatus: 'active' });
    // The session says it is active before this device's join lands on the group's queue.
    await waitFor(() => ScriptTest.groupSessions()[0]?.state === 'joined', { what: 'this device in the session' });
    expect(ScriptTest.groupSessions()).toEqual([{
      state: 'joined',
      video: { editLanguage: 'en', sessionIdentifier: 'watch-party-1', subtitle: 'Episode 1', title: 'The Crossing', url: titleURL('clear') },
      participants: 1,
    }]);
    expect(joins).toHaveLength(0);  // this device chose the video

    // Someone else in the call moves the group to another title, with no language: the script is told.
    await ScriptTest.setGroupWatchVideo(0, { sessionIdentifier: 'watch-party-1', title: 'Next', url: titleURL('short') });
    await waitFor(() => joins.length === 1, { what: 'the join callback' });
    expect(joins[0]).toEqual([titleURL('short'), null]);

    expect(await RNSharePlay.leaveSession()).toBe('leave_session_success');
    await lastIs(sessions, { sessionStatus: 'inactive' });
    await waitFor(() => ScriptTest.groupSessions()[0].state === 'invalidated', { what: 'the session ended: no one else was in it' });
  });

  it('joins the group watch another participant starts, and leaves it to the others', async () => {
    const index = await ScriptTest.startGroupWatchFromParticipant({
      editLanguage: 'fr', sessionIdentifier: 'watch-party-2', title: 'Harbour Lights', url: titleURL('clear'),
    });
    await waitFor(() => joins.length === 2, { what: 'the join callback' });
    expect(joins[1]).toEqual([titleURL('clear'), 'fr']);
    await lastIs(sessions, { sessionStatus: 'active' });
    await waitFor(() => ScriptTest.groupSessions()[index].participants === 2, { what: 'this device in the session' });
    expect(ScriptTest.groupSessions()[index].state).toBe('joined');

    expect(await RNSharePlay.leaveSession()).toBe('leave_session_success');
    await lastIs(sessions, { sessionStatus: 'inactive' });
    await waitFor(() => ScriptTest.groupSessions()[index].participants === 1, { what: 'the other participant alone' });
  });

  it('hears the call end', async () => {
    ScriptTest.setFaceTimeCallActive(false);
    await lastIs(calls, { hasActiveFaceTimeCall: false });
  });

  it('rejects a refused activation and an address that is no URL, with the error', async () => {
    ScriptTest.setFaceTimeCallActive(true);
    ScriptTest.setGroupActivationFailing(true);
    await lastIs(calls, { hasActiveFaceTimeCall: true });
    const cases = [
      [titleURL('clear'), 'failed_to_activate_activity', 'The SharePlay activity could not be activated', 1],
      ['', 'invalid_video_uri', 'The video uri provided for the SharePlay session is invalid', 0],
    ];
    for (const [url, code, message, nativeCode] of cases) {
      const error = await expect(RNSharePlay.createSession(url, 'en', null, null, null)).rejects.toThrow(message);
      expect([error.code, error.domain, error.nativeCode]).toEqual([code, 'TarselAVFoundation.SharePlayError', nativeCode]);
    }
    ScriptTest.setGroupActivationFailing(false);
    await waitForLog('SharePlay activity could not be activated');
  });

  it('refuses wrong-typed, missing and extra arguments', async () => {
    const thrown = [
      [() => RNSharePlay.registerJoinSessionCallback(), 'RNSharePlay.registerJoinSessionCallback: argument 1 must be a function'],
      [() => RNSharePlay.registerJoinSessionCallback('callback'), 'argument 1 must be a function'],
      [() => RNSharePlay.registerJoinSessionCallback(() => {}, () => {}), 'takes 1 arguments, not 2'],
      [() => RNSharePlay.setSessionIdentifier(null), 'RNSharePlay.setSessionIdentifier: argument 1 must be a string, not null'],
      [() => RNSharePlay.setSessionIdentifier(12), 'argument 1 must be a string, not a number'],
      [() => RNSharePlay.setSessionIdentifier('a', 'b'), 'takes 1 arguments, not 2'],
    ];
    for (const [call, message] of thrown) expect(call).toThrow(message);

    const rejected = [
      [() => RNSharePlay.createSession(), 'RNSharePlay.createSession: argument 1 must be a string, not null'],
      [() => RNSharePlay.createSession(titleURL('clear'), 1, null, null, null), 'argument 2 must be a string, not a number'],
      [() => RNSharePlay.createSession(titleURL('clear'), null, {}, null, null), 'argument 3 must be a string, not an object'],
      [() => RNSharePlay.createSession(titleURL('clear'), null, null, null, null, null), 'takes 5 arguments, not 6'],
      [() => RNSharePlay.leaveSession('now'), 'RNSharePlay.leaveSession: takes 0 arguments, not 1'],
      [() => RNSharePlay.startSessionListener(true), 'takes 0 arguments, not 1'],
    ];
    for (const [call, message] of rejected) {
      const error = await expect(call()).rejects.toThrow(message);
      expect(error).toBeInstanceOf(TypeError);
    }
    expect(ScriptTest.groupSessions()).toHaveLength(2);  // no refused call reached the system
  });
});
