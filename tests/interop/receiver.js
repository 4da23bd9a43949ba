// A third-party receiver for the app's sender: node receiver.js
// It listens on 127.0.0.1 with a fresh self-signed certificate and prints "listening PORT SHA256".
// It launches any application, answers media GET_STATUS with the full media, then sends statuses
// without "media", as receivers do once the media is known. Every connection message and hang-up is
// printed as "<client> <what>", so the test can tell which sender closed what, and when. It runs
// until it is ended.
'use strict';
const { Server } = require('castv2');
const protocolReady = require('./protocolReady');
const { X509Certificate } = require('crypto');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const NS = {
  connection: 'urn:x-cast:com.google.cast.tp.connection',
  heartbeat: 'urn:x-cast:com.google.cast.tp.heartbeat',
  receiver: 'urn:x-cast:com.google.cast.receiver',
  media: 'urn:x-cast:com.google.cast.media',
};
const TRANSPORT = 'peer-app-1';
const MEDIA_SESSION = 7;

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'cast-peer-'));
const keyFile = path.join(folder, 'key.pem');
const certificateFile = path.join(folder, 'certificate.pem');
execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
  '-keyout', keyFile, '-out', certificateFile, '-days', '1', '-subj', '/CN=Peer TV'], { stdio: 'ignore' });
const key = fs.readFileSync(keyFile);
const cert = fs.readFileSync(certificateFile);
fs.rmSync(folder, { recursive: true, force: true });
const fingerprint = new X509Certificate(cert).fingerprint256.replace(/:/g, '').toLowerCase();

let application = null;  // the launched application's id

const receiverStatus = () => ({
  applications: application ? [{
    appId: application,
    displayName: 'Peer application',
    sessionId: 'peer-session-1',
    transportId: TRANSPORT,
    namespaces: [{ name: NS.media }],
  }] : [],
  volume: { level: 1, muted: false, controlType: 'attenuation' },
});

const fullMedia = {
  contentId: 'https://peer.invalid/title/master.m3u8',
  streamType: 'BUFFERED',
  duration: 600,
  metadata: { metadataType: 2, title: 'Pilot', seriesTitle: 'Harbour', season: 1, episode: 3 },
  customData: { assetID: 'A-1', brand: 'peer' },
  tracks: [
    { trackId: 1, type: 'AUDIO', name: 'English', language: 'en' },
    { trackId: 2, type: 'TEXT', name: 'Deutsch', language: 'de' },
  ],
};

const mediaStatus = (playerState, currentTime, withMedia) => [{
  mediaSessionId: MEDIA_SESSION,
  playerState,
  currentTime,
  playbackRate: 1,
  activeTrackIds: [1],
  volume: { level: 1, muted: false },
  ...(withMedia ? { media: fullMedia } : {}),
}];

const server = new Server({ key, cert });
server.on('message', (client, source, destination, namespace, data) => {
  const send = (to, payload, from = destination) => server.send(client, from, to, namespace, JSON.stringify(payload));
  const message = JSON.parse(data);
  if (namespace === NS.connection) {
    console.log(`${client} ${message.type} ${destination}`);
  } else if (namespace === NS.heartbeat) {
    if (message.type === 'PING') send(source, { type: 'PONG' });
  } else if (namespace === NS.receiver) {
    if (message.type === 'LAUNCH') {
      application = message.appId;
      console.log(`${client} LAUNCH ${message.appId}`);
    } else if (message.type === 'STOP') {
      application = null;
      console.log(`${client} STOP`);
    }
    send(source, { type: 'RECEIVER_STATUS', requestId: message.requestId, status: receiverStatus() });
  } else if (namespace === NS.media && destination === TRANSPORT) {
    if (message.type === 'GET_STATUS') {
      send(source, { type: 'MEDIA_STATUS', requestId: message.requestId, status: mediaStatus('PLAYING', 0, true) });
      // The news that follows names no media: the sender knows it already.
      setTimeout(() => {
        send('*', { type: 'MEDIA_STATUS', requestId: 0, status: mediaStatus('PAUSED', 12.5, false) });
        console.log(`${client} sent a status without media`);
      }, 50);
    } else {
      send(source, { type: 'MEDIA_STATUS', requestId: message.requestId, status: mediaStatus('PLAYING', 12.5, false) });
    }
  }
});
server.server.on('secureConnection', (socket) => {
  const client = [socket.remoteAddress, socket.remotePort].join(':');
  socket.once('close', () => console.log(`${client} disconnected`));
});
protocolReady().then(() => server.listen(0, '127.0.0.1', () => {
  console.log(`listening ${server.server.address().port} ${fingerprint}`);
}));
