// ImageCropper: a PNG or JPEG image in base64 becomes a round PNG of its top-left square, transparent
// outside the circle; what is not a whole, bounded image is rejected.
const { ImageCropper: cropper, ScriptTest } = NativeModules;

const RED = [220, 30, 30], GREEN = [30, 200, 40], BLUE = [30, 40, 210], YELLOW = [230, 220, 30];
const WHITE = [255, 255, 255], GREY = [128, 128, 128];
const SIDE = 60;

// A width x height image, grey but for its top-left SIDE square: red, green, blue and yellow quarters
// (top left, top right, bottom left, bottom right) at alpha around a white centre of 10 x 10.
const quartered = (width, height, alpha = 255) => {
  const half = SIDE / 2;
  return [
    [0, 0, width, height, ...GREY, 255],
    [0, 0, half, half, ...RED, alpha], [half, 0, half, half, ...GREEN, alpha],
    [0, half, half, half, ...BLUE, alpha], [half, half, half, half, ...YELLOW, alpha],
    [half - 5, half - 5, 10, 10, ...WHITE, alpha],
  ];
};
// encodeImage(format, width, height, rectangles, exifOrientation)
const png = (width, height, alpha) => ScriptTest.encodeImage('png', width, height, quartered(width, height, alpha), null);
const jpeg = (width, height, exifOrientation = null) =>
  ScriptTest.encodeImage('jpeg', width, height, quartered(width, height), exifOrientation);

// base64 of the first two thirds of an image's bytes.
const truncated = (base64) => base64.slice(0, Math.floor(base64.length * 2 / 3 / 4) * 4);
const near = (actual, expected, tolerance) => actual.every((channel, i) => Math.abs(channel - expected[i]) <= tolerance);

const POINTS = {
  corners: [[0, 0], [0.99, 0], [0, 0.99], [0.99, 0.99], [0.1, 0.1]],
  centre: [0.5, 0.5], topLeft: [0.3, 0.3], topRight: [0.7, 0.3], bottomLeft: [0.3, 0.7], bottomRight: [0.7, 0.7],
};

describe('ImageCropper', () => {
  it('gives a square PNG with transparent corners showing the top-left square upright', async () => {
    const cases = [
      ['landscape PNG', await png(90, 60), [RED, GREEN, BLUE, YELLOW], 255, 2],
      ['portrait JPEG', await jpeg(60, 90), [RED, GREEN, BLUE, YELLOW], 255, 14],
      // Stored landscape, shown a quarter turn clockwise: what was on the left is now at the top.
      ['JPEG turned by EXIF', await jpeg(90, 60, 6), [BLUE, RED, YELLOW, GREEN], 255, 14],
      ['PNG with alpha', await png(60, 60, 128), [RED, GREEN, BLUE, YELLOW], 128, 3],
    ];
    for (const [name, image, quarters, alpha, tolerance] of cases) {
      const round = await cropper.cropCircle(image);
      const { centre, topLeft, topRight, bottomLeft, bottomRight, corners } = POINTS;
      const { format, width, height, pixels } =
        await ScriptTest.imagePixels(round, [...corners, centre, topLeft, topRight, bottomLeft, bottomRight]);
      expect({ name, format, square: width === height, whole: width % SIDE === 0 && width >= SIDE })
        .toEqual({ name, format: 'png', square: true, whole: true });
      expect({ name, cornerAlpha: pixels.slice(0, 5).map((pixel) => pixel[3]) }).toEqual({ name, cornerAlpha: [0, 0, 0, 0, 0] });
      const expected = [WHITE, ...quarters].map((colour) => [...colour, alpha]);
      const inside = pixels.slice(5);
      const matches = inside.map((pixel, i) => near(pixel, expected[i], tolerance));
      if (!matches.every(Boolean)) throw new Error(`${name}: got ${JSON.stringify(inside)}, expected ${JSON.stringify(expected)}`);
    }
  });

  it('renders the square at the screen\'s scale', async () => {
    // [screen scale, image width, image height, side of the result in pixels]
    const cases = [[1, 90, 60, 60], [2, 90, 60, 120], [2.5, 60, 90, 150], [3, 60, 60, 180]];
    for (const [scale, imageWidth, imageHeight, side] of cases) {
      await ScriptTest.installDeviceProfile(`screenScale = ${scale}`);
      const round = await cropper.cropCircle(await png(imageWidth, imageHeight));
      const { width, height } = await ScriptTest.imagePixels(round, []);
      expect({ scale, width, height }).toEqual({ scale, width: side, height: side });
    }
    await ScriptTest.installDeviceProfile('');
  });

  it('refuses an image over the pixel limit before decoding it, naming the limit', async () => {
    const error = await expect(cropper.cropCircle(await ScriptTest.imageFixture('pngClaiming7000x7000')))
      .rejects.toThrow('The image has more than 16777216 pixels.');
    expect(error.code).toBe('E_IMAGE_TOO_LARGE');
  });

  it('rejects a corrupt, truncated, oversized or non-image input', async () => {
    const whole = await jpeg(60, 90);
    // Damage the bytes that hold the JPEG's tables.
    const damaged = whole.slice(0, 268) + 'zZ9/'.repeat(20) + whole.slice(348);
    const cases = [
      ['truncated JPEG', truncated(whole), 'E_INVALID_IMAGE'],
      ['truncated PNG', truncated(await png(60, 60)), 'E_INVALID_IMAGE'],
      ['damaged JPEG tables', damaged, 'E_INVALID_IMAGE'],
      ['PNG claiming 10^10 pixels', await ScriptTest.imageFixture('pngClaimingHugeSize'), 'E_IMAGE_TOO_LARGE'],
      ['GIF', await ScriptTest.imageFixture('gifTwoFrames'), 'E_INVALID_IMAGE'],
      ['text', 'aGVsbG8sIHdvcmxk', 'E_INVALID_IMAGE'],
      ['nothing', '', 'E_INVALID_IMAGE'],
      ['no base64 at all', '%%%%', 'E_INVALID_IMAGE'],
    ];
    for (const [name, base64, code] of cases) {
      const error = await expect(cropper.cropCircle(base64)).rejects.toThrow();
      expect({ name, code: error.code, explained: error.message.length > 0 }).toEqual({ name, code, explained: true });
    }
  });

  it('refuses calls that do not fit their parameters', async () => {
    const cases = [
      [() => cropper.cropCircle(), 'ImageCropper.cropCircle: argument 1 must be a string'],
      [() => cropper.cropCircle(42), 'argument 1 must be a string, not a number'],
      [() => cropper.cropCircle(null), 'argument 1 must be a string, not null'],
      [() => cropper.cropCircle(['aGVsbG8=']), 'argument 1 must be a string, not an array'],
      [() => cropper.cropCircle('aGVsbG8=', 'extra'), 'takes 1 arguments, not 2'],
    ];
    for (const [call, message] of cases) await expect(call()).rejects.toThrow(message);
  });
});
