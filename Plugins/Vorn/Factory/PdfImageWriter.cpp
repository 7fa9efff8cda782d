/*
 * Writes the image as a five-object PDF built in memory and returns whether the file was written.
 * The pixels are composited over white, packed as 8-bit RGB rows and compressed. Objects are
 * numbered in the order beginObject is called: catalog, page tree, page, image and content stream.
 * The page refers to the image and content as objects 4 and 5, so that order must hold. An invalid
 * image returns false before anything is written.
 */
#include "PdfImageWriter.h"

namespace PdfImageWriter
{
bool write (const juce::Image& image, const juce::File& file, double pixelsPerInch)
{
    if (! image.isValid())
        return false;

    const auto width = image.getWidth();
    const auto height = image.getHeight();

    // The braces end both streams before pixels is read, so the block holds the finished
    // compressed data.
    juce::MemoryBlock pixels;
    {
        // zlib-wrapped deflate, which is what PDF's FlateDecode reads.
        juce::MemoryOutputStream raw (pixels, false);
        juce::GZIPCompressorOutputStream deflate (raw, 9);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        juce::HeapBlock<juce::uint8> row ((size_t) width * 3);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // Over white, as the page is.
                const auto c = juce::Colours::white.overlaidWith (data.getPixelColour (x, y));
                // Three bytes a pixel with no row padding, matching /Width, /BitsPerComponent 8
                // and /DeviceRGB below.
                row[x * 3] = c.getRed();
                row[x * 3 + 1] = c.getGreen();
                row[x * 3 + 2] = c.getBlue();
            }
            deflate.write (row, (size_t) width * 3);
        }
        deflate.flush();
    }

    // Pixels to points at 72 per inch: 1440 px at the default 144 ppi gives "720.00".
    const auto points = [pixelsPerInch] (int px) { return juce::String (px * 72.0 / pixelsPerInch, 2); };
    const auto pageWidth = points (width), pageHeight = points (height);
    // The cm matrix scales the image's unit square to the full page, and q and Q keep that change
    // local.
    const auto content = "q " + pageWidth + " 0 0 " + pageHeight + " 0 0 cm /Im0 Do Q";

    juce::MemoryOutputStream pdf;
    juce::Array<juce::int64> offsets;
    // The offset is taken before the header, and the object number is the count after adding, so
    // object N starts at offsets[N - 1].
    auto beginObject = [&] { offsets.add (pdf.getPosition()); pdf << juce::String (offsets.size()) << " 0 obj\n"; };

    pdf << "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    beginObject();
    pdf << "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    beginObject();
    pdf << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
    beginObject();
    pdf << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << pageWidth << " " << pageHeight << "]"
        << " /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>\nendobj\n";
    beginObject();
    // /Length is the compressed byte count, since the stream holds the deflate data as is.
    pdf << "<< /Type /XObject /Subtype /Image /Width " << juce::String (width) << " /Height " << juce::String (height)
        << " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " << juce::String ((juce::int64) pixels.getSize())
        << " >>\nstream\n";
    pdf.write (pixels.getData(), pixels.getSize());
    pdf << "\nendstream\nendobj\n";
    beginObject();
    pdf << "<< /Length " << juce::String (content.length()) << " >>\nstream\n" << content << "\nendstream\nendobj\n";

    const auto xref = pdf.getPosition();
    // Entry 0 is the free head of the cross-reference list, so /Size is the object count plus one,
    // 6 here.
    pdf << "xref\n0 " << juce::String (offsets.size() + 1) << "\n0000000000 65535 f \n";
    for (auto offset : offsets)
        pdf << juce::String (offset).paddedLeft ('0', 10) << " 00000 n \n";
    pdf << "trailer\n<< /Size " << juce::String (offsets.size() + 1) << " /Root 1 0 R >>\nstartxref\n"
        << juce::String (xref) << "\n%%EOF\n";

    file.getParentDirectory().createDirectory();
    // A write failure shows only in the returned result.
    return file.replaceWithData (pdf.getData(), pdf.getDataSize());
}
} // namespace PdfImageWriter
