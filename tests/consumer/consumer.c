/* A program built against an installed libpixwork, as a user builds one:
   a 2x1 picture made into a bitmap, turned grey, one pixel checked. */
#include <pixwork.h>

#include <stdio.h>

int main(void)
{
    /* Top row first, red green blue: pure red, then white. */
    const BYTE rgb[] = {255, 0, 0, 255, 255, 255};
    HBITMAP bmp = PXW_create_DIB_24(2, 1, rgb);
    if (!bmp) {
        fprintf(stderr, "PXW_create_DIB_24 failed\n");
        return 1;
    }
    PXW_BitmapToGrayScale(bmp);

    BITMAP bm;
    int status = 1;
    if (!GetObjectA(bmp, sizeof bm, &bm)) {
        fprintf(stderr, "GetObjectA failed\n");
    } else {
        const BYTE* px = (const BYTE*)bm.bmBits; /* blue, green, red */
        /* Red weighs 30 %: 255 becomes 76 in every channel. */
        if (px[0] == 76 && px[1] == 76 && px[2] == 76) {
            printf("grey %d %d %d\n", px[0], px[1], px[2]);
            status = 0;
        } else {
            fprintf(stderr, "red turned into %d %d %d, not 76 76 76\n", px[0], px[1], px[2]);
        }
    }
    DeleteObject(bmp);
    return status;
}
