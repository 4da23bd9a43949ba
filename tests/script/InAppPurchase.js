// InAppPurchase against the simulated store: products bought with and without an offer, the user's
// other answers, restore, the receipt, the storefront, a relaunch, and calls that do not fit.
const { InAppPurchase: purchases, ScriptTest } = NativeModules;

const MONTHLY = 'com.veltaro.app.premium.monthly';
const YEARLY = 'com.veltaro.app.premium.yearly';
const WEEK_PASS = 'com.veltaro.app.weekpass';
const WIN_BACK = 'premium.monthly.winback';
const LOYALTY = 'premium.yearly.loyalty';
const USER = 'user-7f3a';
const SK = 'SKErrorDomain';
const MODULE = 'InAppPurchase';
const HOUR = 3600 * 1000;

// Every call made here, with each answer its callback received.
const calls = [];
const call = (method, ...args) => {
  const record = { method, answers: [] };
  calls.push(record);
  const answered = new Promise((resolve) => {
    purchases[method](...args, (...answer) => {
      record.answers.push(answer);
      resolve(answer);
    });
  });
  return withTimeout(answered, 5000, `the answer to ${method}`);
};
const purchase = (sku, offer = null, user = USER) => call('purchase', sku, user, offer);

// [domain, code] of an error answer, which carries a message and an empty result.
const errorOf = ([error, result]) => {
  expect(error?.message).toBeTruthy();
  expect(result).toEqual([]);
  return [error.domain, error.code];
};
const transactionsOf = ([error, [, transactions]]) => {
  expect(error).toBeNull();
  return transactions;
};
const printedCount = (line) => ScriptTest.printedLines().filter((each) => each === line).length;
const queueEmpties = () => waitFor(() => ScriptTest.unfinishedTransactions().length === 0, { what: 'the payment queue to empty' });

describe('InAppPurchase', () => {
  it('answers an empty receipt and restores nothing before anything was bought', async () => {
    expect(await call('getReceipts', false)).toEqual([null, ['', []]]);
    expect(await call('restorePurchase')).toEqual([null, ['', []]]);
  });

  it('answers the storefront country', async () => {
    expect(await call('getCountryCode')).toEqual([null, 'USA']);
    ScriptTest.storeSettings({ storefrontCountryCode: '' });
    expect(await call('getCountryCode')).toEqual([null, '']);
    ScriptTest.storeSettings({ storefrontCountryCode: 'FRA' });
    expect(await call('getCountryCode')).toEqual([null, 'FRA']);
    ScriptTest.storeSettings({ storefrontCountryCode: 'USA' });
  });

  it('refreshes the receipt when asked, or answers why it could not', async () => {
    ScriptTest.storeSettings({ receiptRefresh: 0 });
    expect(errorOf(await call('getReceipts', true))).toEqual([SK, 0]);
    expect(await call('getReceipts', false)).toEqual([null, ['', []]]);
    ScriptTest.storeSettings({ receiptRefresh: null });
    const [error, [receipt, transactions]] = await call('getReceipts', true);
    expect([error, transactions]).toEqual([null, []]);
    const contents = ScriptTest.openReceipt(receipt);
    expect([contents.bundle_id, contents.application_version, contents.in_app]).toEqual(['com.veltaro.app', '412', []]);
    expect(await call('getReceipts', false)).toEqual([null, [receipt, []]]);
  });

  it('buys a product: the answer holds the signed receipt and the purchased transaction, which is then finished', async () => {
    const answer = await purchase(MONTHLY);
    const [transaction] = transactionsOf(answer);
    expect(transaction.transactionState).toBe(1);
    expect(transaction.payment).toEqual({ quantity: 1, productIdentifier: MONTHLY });
    expect(transaction.transactionDate).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)$/);
    expect(HOUR).toBeGreaterThan(Math.abs(Date.parse(transaction.transactionDate) - Date.now()));
    expect(transaction.original).toBeUndefined();
    const receipt = ScriptTest.openReceipt(answer[1][0]);
    expect(receipt.in_app.map(({ product_id, transaction_id }) => [product_id, transaction_id])).toEqual([
      [MONTHLY, transaction.transactionIdentifier],
    ]);
    await queueEmpties();
    expect(printedCount(`IAP: purchased product id ${MONTHLY}`)).toBe(1);
  });

  it('buys with a promotional offer once; the store refuses an offer it cannot honour', async () => {
    const offer = ScriptTest.signOffer(MONTHLY, WIN_BACK, USER, null);
    const [transaction] = transactionsOf(await purchase(MONTHLY, offer));
    expect(transaction.payment.productIdentifier).toBe(MONTHLY);

    const now = Date.now();
    const cases = [
      ['the same offer again', offer, 12],
      ['signed for another user', ScriptTest.signOffer(MONTHLY, WIN_BACK, 'someone-else', null), 12],
      ['another key', { ...ScriptTest.signOffer(MONTHLY, WIN_BACK, USER, null), keyIdentifier: 'ANOTHER-KEY' }, 12],
      ['signed more than a day ago', ScriptTest.signOffer(MONTHLY, WIN_BACK, USER, now - 25 * HOUR), 12],
      ['signed for later', ScriptTest.signOffer(MONTHLY, WIN_BACK, USER, now + HOUR), 12],
      ['an offer of another product', ScriptTest.signOffer(MONTHLY, LOYALTY, USER, null), 11],
    ];
    for (const [name, refused, code] of cases) {
      expect([name, ...errorOf(await purchase(MONTHLY, refused))]).toEqual([name, SK, code]);
    }
    await queueEmpties();

    // Offers the module cannot read never reach the store.
    const unreadable = [
      { ...offer, signature: undefined },
      { ...offer, timestamp: 12 },
      { ...offer, timestamp: '17e' },
      { ...offer, nonce: 'not-a-uuid' },
      { ...offer, offerIdentifier: [] },
    ];
    for (const refused of unreadable) expect(errorOf(await purchase(MONTHLY, refused))).toEqual([MODULE, 2]);

    // Neither the user's name, the signature nor a receipt reaches the log.
    const { signature } = offer;
    const [, [receipt]] = await call('getReceipts', false);
    const logged = [...ScriptTest.systemLog(), ...ScriptTest.printedLines()].join('\n');
    for (const secret of [USER, signature, receipt]) expect(logged.includes(secret)).toBe(false);
  });

  it('says which field of an offer it cannot read', async () => {
    const offer = ScriptTest.signOffer(MONTHLY, WIN_BACK, USER, null);
    const cases = [
      [{ ...offer, signature: undefined }, 'the offer\'s "signature" is not a string'],
      [{ ...offer, keyIdentifier: 7 }, 'the offer\'s "keyIdentifier" is not a string'],
      [{ ...offer, nonce: 'not-a-uuid' }, 'the offer\'s "nonce" is not a UUID'],
      [{ ...offer, timestamp: '17e' }, 'the offer\'s "timestamp" is not a number'],
    ];
    for (const [refused, reason] of cases) {
      const [error] = await purchase(MONTHLY, refused);
      expect(error.message).toBe(`Error Domain=${MODULE} Code=2 "The offer cannot be used: ${reason}"`);
    }
  });

  it('answers a cancelled, failed, deferred or interrupted purchase with its error, and finishes it', async () => {
    const cases = [
      [{ purchaseAnswer: 'cancel' }, MONTHLY, SK, 2],
      [{ purchaseAnswer: 'fail', failureCode: 7 }, MONTHLY, SK, 7],
      [{ purchaseAnswer: 'failWithoutError' }, MONTHLY, SK, 0],
      [{ purchaseAnswer: 'askToBuy' }, YEARLY, SK, 4],
      [{ purchaseAnswer: 'interrupt' }, WEEK_PASS, SK, 2],
      [{ purchaseAnswer: 'buy' }, 'com.veltaro.app.nothing', SK, 5],
      [{ productsRequest: 7 }, MONTHLY, SK, 7],
    ];
    for (const [settings, sku, domain, code] of cases) {
      ScriptTest.storeSettings(settings);
      expect([settings, ...errorOf(await purchase(sku))]).toEqual([settings, domain, code]);
      await queueEmpties();
    }
    ScriptTest.storeSettings({ purchaseAnswer: 'buy', productsRequest: null });

    // Later the parent approves and the user resolves the interruption: both are finished, and the
    // callbacks already answered hear nothing more.
    const yearly = printedCount(`IAP: purchased product id ${YEARLY}`);
    const weekPass = printedCount(`IAP: purchased product id ${WEEK_PASS}`);
    ScriptTest.storeAnswersAskToBuy(true);
    ScriptTest.storeResolvesInterruptedPurchases();
    await waitFor(() => printedCount(`IAP: purchased product id ${YEARLY}`) === yearly + 1, { what: 'the approved purchase' });
    await waitFor(() => printedCount(`IAP: purchased product id ${WEEK_PASS}`) === weekPass + 1, { what: 'the resolved purchase' });
    await queueEmpties();
    const [, [receipt]] = await call('getReceipts', false);
    const bought = ScriptTest.openReceipt(receipt).in_app.map(({ product_id }) => product_id);
    expect(bought.filter((product) => product === YEARLY || product === WEEK_PASS).sort()).toEqual([YEARLY, WEEK_PASS].sort());
  });

  it("answers a purchase only with its own product's transaction: a renewal or an approval meanwhile is finished unseen", async () => {
    ScriptTest.storeSettings({ purchaseAnswer: 'askToBuy' });
    expect(errorOf(await purchase(WEEK_PASS))).toEqual([SK, 4]);
    ScriptTest.storeSettings({ purchaseAnswer: 'buy' });

    const pending = purchase(YEARLY);
    ScriptTest.storeAnswersAskToBuy(true);
    ScriptTest.storeRenewsSubscription(MONTHLY);
    const [transaction] = transactionsOf(await pending);
    expect(transaction.payment.productIdentifier).toBe(YEARLY);
    await queueEmpties();
  });

  it('restores the purchases made so far, each with its original', async () => {
    const [error, [receipt, restored]] = await call('restorePurchase');
    expect(error).toBeNull();
    expect(ScriptTest.openReceipt(receipt)).not.toBeNull();
    const products = new Set(restored.map(({ payment }) => payment.productIdentifier));
    expect([...products].sort()).toEqual([MONTHLY, YEARLY, WEEK_PASS].sort());
    for (const transaction of restored) {
      expect(transaction.transactionState).toBe(3);
      expect(transaction.original.transactionIdentifier).toMatch(/^\d+$/);
      expect(transaction.original.transactionIdentifier).not.toBe(transaction.transactionIdentifier);
    }
    await queueEmpties();

    ScriptTest.storeSettings({ restore: 7 });
    expect(errorOf(await call('restorePurchase'))).toEqual([SK, 7]);
    ScriptTest.storeSettings({ restore: null });
  });

  it('answers each of two purchases started back to back once: the first as replaced', async () => {
    const first = purchase(MONTHLY);
    const second = purchase(YEARLY);
    expect(errorOf(await first)).toEqual([MODULE, 1]);
    expect(transactionsOf(await second)[0].payment.productIdentifier).toBe(YEARLY);
    await queueEmpties();
  });

  it('lets a receipt or restore call replace a purchase only while nothing is charged, and answers each call alone', async () => {
    const receiptNow = async () => {
      const [, [receipt]] = await call('getReceipts', false);
      return ScriptTest.openReceipt(receipt).in_app.map(({ transaction_id }) => transaction_id);
    };
    const purchasingLine = `IAP: purchasing product id ${YEARLY}`;
    const newerCalls = [['getReceipts', false], ['getReceipts', true], ['restorePurchase']];
    // The newer call comes in the same turn, while the product is being looked up, or once the
    // payment is in the payment queue.
    for (const paymentQueued of [false, true]) {
      for (const [method, ...args] of newerCalls) {
        const name = `${method}(${args}) ${paymentQueued ? 'after' : 'before'} the payment`;
        const before = await receiptNow();
        const purchasing = printedCount(purchasingLine);
        const first = purchase(YEARLY);
        if (paymentQueued) await waitFor(() => printedCount(purchasingLine) > purchasing, { what: 'the payment' });
        const [error, [, transactions]] = await call(method, ...args);
        expect([name, error]).toEqual([name, null]);
        // A receipt call answers no transaction; a restore, only restored ones.
        const states = transactions.map(({ transactionState }) => transactionState);
        expect([name, states.filter((state) => (method === 'getReceipts' ? true : state !== 3))]).toEqual([name, []]);

        // The purchase is either replaced, and then the user was charged nothing, or answered with
        // the transaction it was charged for; once a payment is queued, only the latter.
        const answer = await first;
        await queueEmpties();
        const added = (await receiptNow()).filter((id) => !before.includes(id));
        if (answer[0] !== null) {
          expect([name, paymentQueued, ...errorOf(answer), added]).toEqual([name, false, MODULE, 1, []]);
          expect([name, printedCount(purchasingLine)]).toEqual([name, purchasing]);
        } else {
          const [transaction] = transactionsOf(answer);
          expect([name, transaction.transactionState, added]).toEqual([name, 1, [transaction.transactionIdentifier]]);
        }
      }
    }
  });

  it('delivers and finishes once, after a relaunch, a purchase approved while the app was not running', async () => {
    const line = `IAP: purchased product id ${WEEK_PASS}`;
    const before = printedCount(line);
    ScriptTest.storeSettings({ purchaseAnswer: 'askToBuy' });
    expect(errorOf(await purchase(WEEK_PASS))).toEqual([SK, 4]);
    ScriptTest.storeSettings({ purchaseAnswer: 'buy' });
    await queueEmpties();

    ScriptTest.stopPurchases();
    ScriptTest.storeAnswersAskToBuy(true);
    await waitFor(() => ScriptTest.unfinishedTransactions().includes(WEEK_PASS), { what: 'the approval in the payment queue' });
    expect(printedCount(line)).toBe(before);

    // The first call after the relaunch starts the module, which hears of the purchase and finishes it.
    expect(await call('getCountryCode')).toEqual([null, 'USA']);
    await queueEmpties();
    expect(printedCount(line)).toBe(before + 1);

    // A second relaunch finds nothing left to deliver: by the time a new purchase is answered, the
    // module would have been told of it.
    ScriptTest.stopPurchases();
    transactionsOf(await purchase(MONTHLY));
    expect(printedCount(line)).toBe(before + 1);
    await queueEmpties();
  });

  it('refuses wrong-typed, missing and extra arguments with a TypeError', () => {
    const answer = () => {};
    const cases = [
      [() => purchases.purchase(), 'InAppPurchase.purchase: argument 4 must be a function'],
      [() => purchases.purchase(MONTHLY), 'argument 4 must be a function'],
      [() => purchases.purchase(7, USER, null, answer), 'argument 1 must be a string, not a number'],
      [() => purchases.purchase(MONTHLY, 7, null, answer), 'argument 2 must be a string, not a number'],
      [() => purchases.purchase(MONTHLY, USER, 'offer', answer), 'argument 3 must be an object, not a string'],
      [() => purchases.purchase(MONTHLY, USER, null, 'answer'), 'argument 4 must be a function'],
      [() => purchases.purchase(MONTHLY, USER, null, answer, 1), 'takes 4 arguments, not 5'],
      [() => purchases.restorePurchase(), 'argument 1 must be a function'],
      [() => purchases.restorePurchase(true, answer), 'takes 1 arguments, not 2'],
      [() => purchases.getReceipts(answer), 'InAppPurchase.getReceipts: argument 1: a function is not data'],
      [() => purchases.getReceipts(null, answer), 'argument 1 must be a boolean, not null'],
      [() => purchases.getReceipts('yes', answer), 'argument 1 must be a boolean, not a string'],
      [() => purchases.getReceipts(true, answer, false), 'takes 2 arguments, not 3'],
      [() => purchases.getCountryCode('USA', answer), 'takes 1 arguments, not 2'],
      [() => purchases.getCountryCode({}), 'argument 1 must be a function'],
    ];
    for (const [refused, message] of cases) expect(refused).toThrow(message);
  });

  it('answered every callback exactly once', async () => {
    await queueEmpties();
    // One more answer from the module comes after everything it held before.
    await call('getCountryCode');
    expect(calls.filter(({ answers }) => answers.length !== 1).map(({ method, answers }) => [method, answers])).toEqual([]);
  });
});
