// A third-party sender against the simulated receiver:
//   node sender.js PORT APP_ID TITLE_URL MISSING_URL [ANSWER_TIMEOUT_MS]
// It speaks under an id of its own, so it hears only what is addressed to that id or to every sender,
// and checks that each request it makes is answered. Prints one line per step; exits 1 on the first
// step that fails.
'use strict';
const { Client } = require('castv2');
const protocolReady = require('./protocolReady');

const [port, appId, titleURL, missingURL, timeout] = process.argv.slice(2);
const SENDER = 'client-4711';
const NS = {
  connection: 'urn:x-cast:com.google.cast.tp.connection',
  heartbeat: 'urn:x-cast:com.google.cast.tp.heartbeat',
  receiver: 'urn:x-cast:com.google.cast.receiver',
  media: 'urn:x-cast:com.google.cast.media',
};
const ANSWER_TIMEOUT_MS = Number(timeout || 5000);

const fail = (what) => {
  console.log(`FAILED: ${what}`);
  process.exit(1);
};

const check = (condition, what, answer) => {
  if (!condition) fail(`${what}: ${JSON.stringify(answer)}`);
  console.log(`ok: ${what}`);
};

let nextRequestId = 1;

// Sends a request on a channel and resolves with the answer that carries its request id.
const request = (channel, payload) => new Promise((resolve) => {
  const requestId = nextRequestId++;
  const timer = setTimeout(() => fail(`no answer to ${payload.type} on ${channel.namespace}`), ANSWER_TIMEOUT_MS);
  const listen = (message) => {
    if (message.requestId !== requestId) return;
    clearTimeout(timer);
    channel.removeListener('message', listen);
    resolve(message);
  };
  channel.on('message', listen);
  channel.send({ ...payload, requestId });
});

const waitFor = (channel, matches, what) => new Promise((resolve) => {
  const timer = setTimeout(() => fail(`no ${what}`), ANSWER_TIMEOUT_MS);
  const listen = (message, broadcast) => {
    if (!matches(message, broadcast)) return;
    clearTimeout(timer);
    channel.removeListener('message', listen);
    resolve(message);
  };
  channel.on('message', listen);
});

// A second sender on a connection of its own, connected to the application once its own status
// request is answered: from then on it hears the news.
const connectObserver = (transportId) => new Promise((resolve) => {
  const observer = new Client();
  observer.on('error', (error) => fail(`observer connection error ${error.message}`));
  observer.connect({ host: '127.0.0.1', port: Number(port) }, async () => {
    observer.createChannel('client-4712', 'receiver-0', NS.connection, 'JSON').send({ type: 'CONNECT' });
    observer.createChannel('client-4712', transportId, NS.connection, 'JSON').send({ type: 'CONNECT' });
    const media = observer.createChannel('client-4712', transportId, NS.media, 'JSON');
    const answer = await request(media, { type: 'GET_STATUS' });
    check(answer.type === 'MEDIA_STATUS' && answer.status[0].playerState === 'PLAYING',
          'a second sender has its media GET_STATUS answered at its own id', answer);
    resolve({ observer, media });
  });
});

const client = new Client();
client.on('error', (error) => fail(`connection error ${error.message}`));
protocolReady().then(() => client.connect({ host: '127.0.0.1', port: Number(port) }, async () => {
  const channel = (destination, namespace) => client.createChannel(SENDER, destination, namespace, 'JSON');
  channel('receiver-0', NS.connection).send({ type: 'CONNECT' });

  const heartbeat = channel('receiver-0', NS.heartbeat);
  const pong = waitFor(heartbeat, (message) => message.type === 'PONG', 'PONG');
  heartbeat.send({ type: 'PING' });
  await pong;
  console.log('ok: PING answered with PONG');

  const receiver = channel('receiver-0', NS.receiver);
  let answer = await request(receiver, { type: 'GET_STATUS' });
  check(answer.type === 'RECEIVER_STATUS', 'receiver GET_STATUS answered with RECEIVER_STATUS', answer);
  answer = await request(receiver, { type: 'GET_APP_AVAILABILITY', appId: [appId, '00000000'] });
  check(answer.availability && answer.availability[appId] === 'APP_AVAILABLE' &&
        answer.availability['00000000'] === 'APP_UNAVAILABLE', 'GET_APP_AVAILABILITY answered', answer);
  answer = await request(receiver, { type: 'NO_SUCH_REQUEST' });
  check(answer.type === 'INVALID_REQUEST' && answer.reason, 'an unknown receiver request refused with a reason', answer);

  answer = await request(receiver, { type: 'LAUNCH', appId });
  const application = (answer.status && answer.status.applications || []).find((each) => each.appId === appId);
  check(answer.type === 'RECEIVER_STATUS' && application && application.transportId, 'LAUNCH answered with the application', answer);
  const { transportId, sessionId } = application;

  channel(transportId, NS.connection).send({ type: 'CONNECT' });
  const media = channel(transportId, NS.media);
  answer = await request(media, { type: 'GET_STATUS' });
  check(answer.type === 'MEDIA_STATUS' && Array.isArray(answer.status) && answer.status.length === 0,
        'media GET_STATUS answered with an empty MEDIA_STATUS', answer);

  answer = await request(media, { type: 'LOAD', media: { contentId: missingURL, streamType: 'BUFFERED', contentType: 'application/x-mpegURL' } });
  check(answer.type === 'LOAD_FAILED', 'LOAD of a title the receiver cannot play answered with LOAD_FAILED', answer);

  answer = await request(media, {
    type: 'LOAD',
    autoplay: true,
    currentTime: 0,
    media: {
      contentId: titleURL,
      streamType: 'BUFFERED',
      contentType: 'application/x-mpegURL',
      metadata: { metadataType: 0, title: 'Interop title' },
    },
  });
  const [loaded] = answer.status || [];
  check(answer.type === 'MEDIA_STATUS' && loaded && loaded.playerState === 'PLAYING' &&
        loaded.media.metadata.title === 'Interop title' && loaded.media.duration > 0,
        'LOAD answered with the playing MEDIA_STATUS', answer);
  const { mediaSessionId } = loaded;

  answer = await request(media, { type: 'GET_STATUS' });
  check(answer.type === 'MEDIA_STATUS' && answer.status[0].mediaSessionId === mediaSessionId,
        'media GET_STATUS answered with the loaded media', answer);
  answer = await request(media, { type: 'PAUSE', mediaSessionId: mediaSessionId + 100 });
  check(answer.type === 'INVALID_REQUEST' && answer.reason === 'INVALID_MEDIA_SESSION_ID',
        'a command for another media session refused with INVALID_MEDIA_SESSION_ID', answer);
  const { observer, media: observed } = await connectObserver(transportId);
  const news = waitFor(observed, (message, broadcast) => broadcast && message.type === 'MEDIA_STATUS' &&
    message.status[0] && message.status[0].playerState === 'PAUSED', 'MEDIA_STATUS news for every sender');
  answer = await request(media, { type: 'PAUSE', mediaSessionId });
  check(answer.type === 'MEDIA_STATUS' && answer.status[0].playerState === 'PAUSED', 'PAUSE answered', answer);
  await news;
  console.log('ok: the other sender heard the pause, addressed to every sender');
  observer.close();
  answer = await request(media, { type: 'NO_SUCH_COMMAND', mediaSessionId });
  check(answer.type === 'INVALID_REQUEST' && answer.reason, 'an unknown media request refused with a reason', answer);
  answer = await request(media, { type: 'STOP', mediaSessionId });
  check(answer.type === 'MEDIA_STATUS' && answer.status[0].playerState === 'IDLE', 'STOP answered with an idle status', answer);
  answer = await request(media, { type: 'PLAY', mediaSessionId });
  check(answer.type === 'INVALID_REQUEST' && answer.reason === 'INVALID_MEDIA_SESSION_ID',
        'a command after STOP refused: the media session is over', answer);

  answer = await request(receiver, { type: 'STOP', sessionId });
  check(answer.type === 'RECEIVER_STATUS' && answer.status.applications.length === 0, 'receiver STOP answered', answer);
  channel('receiver-0', NS.connection).send({ type: 'CLOSE' });
  client.close();
  console.log('every request answered');
}));
