// The package reads its message description asynchronously when first required, and its first
// encode or decode throws until then: the peers start once it is read.
'use strict';
const { CastMessage } = require('castv2/lib/proto');

module.exports = () => new Promise((resolve) => {
  const probe = { protocolVersion: 0, sourceId: 's', destinationId: 'd', namespace: 'n', payloadType: 0, payloadUtf8: '' };
  const attempt = () => {
    try {
      CastMessage.serialize(probe);
      resolve();
    } catch (notYet) {
      setTimeout(attempt, 5);
    }
  };
  attempt();
});
